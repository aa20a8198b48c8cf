/*
 * Checks the replacements for the MFC string and array classes: comparison without regard to case,
 * conversion from null and from text with an embedded NUL, and range checks on array indexes.
 */
#include <gtest/gtest.h>

#include <ffsearch/host/mfc/CArray.h>
#include <ffsearch/host/mfc/CString.h>

namespace {

TEST(MfcTypesTest, StringComparesIgnoringCase) {
    const CString text("Resistors.PDB");
    EXPECT_EQ(CString(".pdb").CompareNoCase(".PDB"), 0);
    EXPECT_LT(CString("a").CompareNoCase("B"), 0);
    EXPECT_EQ(CString("Sym").CollateNoCase("sYM"), 0);
    EXPECT_NE(CString("Sym").CollateNoCase("Syn"), 0);
    EXPECT_LT(CString("a").CollateNoCase("B"), 0);
    // The texts agree without case up to the end of the second, so the longer one is greater.
    EXPECT_GT(CString("Sym.1").CollateNoCase("SYM"), 0);
    // The classic locale folds ASCII letters only.
    EXPECT_NE(CString("\xC3\x9C").CollateNoCase("\xC3\xBC"), 0);
    EXPECT_EQ(text.GetLength(), 13);
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
    // The length of 8 carries the NUL into the std::string; the conversion then keeps the three
    // characters before it.
    EXPECT_EQ(CString(std::string("cut\0here", 8)).Str(), "cut");
}

TEST(MfcTypesTest, ArrayIndexOutOfRangeThrows) {
    CStringArray names;
    names.Add("first");
    EXPECT_EQ(names.GetSize(), 1);
    EXPECT_EQ(names[0], CString("first"));
    // With one element the valid index is 0, so both neighbours, 1 and -1, must throw.
    EXPECT_THROW(names.GetAt(1), CInvalidArgException);
    EXPECT_THROW(names[-1], CInvalidArgException);
    CArray<int, int> flags;
    EXPECT_THROW(flags.ElementAt(0), CInvalidArgException);
    names.RemoveAll();
    EXPECT_TRUE(names.IsEmpty());
}

}  // namespace
