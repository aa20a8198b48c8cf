#pragma once

#include <string>
#include <vector>

#include <ffsearch/host/mfc/CInvalidArgException.h>
#include <ffsearch/host/mfc/CString.h>

// CArray is MFC's dynamic array as far as the library database boundary uses it. Indexes are int;
// GetAt, SetAt, ElementAt and operator[] throw CInvalidArgException for an index out of range.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }
    void SetSize(int size) { m_items.resize(size < 0 ? 0 : static_cast<size_t>(size)); }
    void RemoveAll() { m_items.clear(); }
    int Add(ARG_TYPE item) {
        m_items.push_back(item);
        return GetSize() - 1;
    }
    const TYPE& GetAt(int index) const { return m_items[Check(index)]; }
    TYPE& ElementAt(int index) { return m_items[Check(index)]; }
    void SetAt(int index, ARG_TYPE item) { m_items[Check(index)] = item; }
    const TYPE& operator[](int index) const { return GetAt(index); }
    TYPE& operator[](int index) { return ElementAt(index); }

private:
    size_t Check(int index) const {
        if (index < 0 || index >= GetSize()) throw CInvalidArgException("CArray index out of range");
        return static_cast<size_t>(index);
    }
    std::vector<TYPE> m_items;
};

// CStringArray is MFC's array of strings.
class CStringArray : public CArray<CString, const CString&> {};
