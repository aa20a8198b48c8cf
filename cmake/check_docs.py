#!/usr/bin/env python3
"""Checks the API reference that `make docs` made, beyond doxygen's own warnings.

    check_docs.py HTML_DIR PUBLIC_HEADERS_LIST

1. Every macro and every annotated free function (FFS_EXPORT / FFS_PLATFORM_API at the start of
   the declaration) of a public header has an entry in the reference: doxygen documents those only
   in headers with a file comment, and says nothing when it skips them.
2. No link leads nowhere: every href to a page of the reference names a page that exists, and an
   anchor that the page holds. Doxygen 1.9 puts a "Classes" link into the summary bar of a class
   whose only nested classes are private, and writes no such section: that link is removed first.
"""
import glob
import os
import re
import sys


def main(html_dir, headers_list):
    faults = []
    pages = {}
    for path in glob.glob(os.path.join(html_dir, "*.html")):
        with open(path, encoding="utf-8", errors="replace") as f:
            pages[os.path.basename(path)] = f.read()

    # Doxygen's dead summary link: drop it where the page has no such section.
    for name, text in pages.items():
        if 'href="#nested-classes"' in text and not re.search(r'\b(id|name)="nested-classes"', text):
            text = re.sub(r'<a href="#nested-classes">Classes</a> &#124;\s*', "", text)
            pages[name] = text
            with open(os.path.join(html_dir, name), "w", encoding="utf-8") as f:
                f.write(text)

    documented = "\n".join(text for name, text in pages.items() if not name.endswith("_source.html"))
    with open(headers_list) as f:
        headers = [line.strip() for line in f if line.strip()]
    for header in headers:
        with open(header) as f:
            source = f.read()
        names = re.findall(r"^#define\s+(\w+)", source, re.M)
        names += re.findall(r"^\s*(?:FFS_EXPORT|FFS_PLATFORM_API)\s+[^;(){}]*?\b(\w+)\s*\(", source, re.M)
        for name in names:
            if not re.search(r"(>\s*%s\s*<|#define %s\b)" % (name, name), documented):
                faults.append("%s: %s has no entry in the reference%s" % (
                    header, name, "" if "\\file" in source else " (the header has no \\file comment)"))

    ids = {name: set(re.findall(r'\b(?:id|name)="([^"]+)"', text)) for name, text in pages.items()}
    for name, text in pages.items():
        for target in set(re.findall(r'href="([^"]+)"', text)):
            if re.match(r"[a-z]+:", target):
                continue
            page, _, anchor = target.partition("#")
            page = page or name
            if not page.endswith(".html"):
                if not os.path.exists(os.path.join(html_dir, page)):
                    faults.append("%s: link to %s, which does not exist" % (name, target))
            elif page not in ids:
                faults.append("%s: link to %s, which does not exist" % (name, target))
            elif anchor and anchor not in ids[page]:
                faults.append("%s: link to %s, which has no anchor %s" % (name, target, anchor))

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
