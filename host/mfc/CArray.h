#pragma once

#include <string>
#include <vector>

#include <ffsearch/host/mfc/CInvalidArgException.h>
#include <ffsearch/host/mfc/CString.h>

/// CArray is MFC's dynamic array as far as the library database boundary uses it. Indexes are int;
/// GetAt, SetAt, ElementAt and operator[] throw CInvalidArgException for an index out of range.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
public:
    /// GetSize gives the number of items.
    int GetSize() const { return static_cast<int>(m_items.size()); }
    /// GetCount gives the number of items.
    int GetCount() const { return GetSize(); }
    /// IsEmpty tells whether there are no items.
    bool IsEmpty() const { return m_items.empty(); }
    /// SetSize cuts or extends the array to `size` items (a negative size empties it); new items are
    /// value-initialised.
    void SetSize(int size) { m_items.resize(size < 0 ? 0 : static_cast<size_t>(size)); }
    /// RemoveAll empties the array.
    void RemoveAll() { m_items.clear(); }
    /// Add appends `item` and gives its index.
    int Add(ARG_TYPE item) {
        m_items.push_back(item);
        return GetSize() - 1;
    }
    /// GetAt gives the item at `index`.
    const TYPE& GetAt(int index) const { return m_items[Check(index)]; }
    /// ElementAt gives the item at `index` for writing.
    TYPE& ElementAt(int index) { return m_items[Check(index)]; }
    /// SetAt replaces the item at `index`.
    void SetAt(int index, ARG_TYPE item) { m_items[Check(index)] = item; }
    /// Gives the item at `index`.
    const TYPE& operator[](int index) const { return GetAt(index); }
    /// Gives the item at `index` for writing.
    TYPE& operator[](int index) { return ElementAt(index); }

private:
    size_t Check(int index) const {
        if (index < 0 || index >= GetSize()) throw CInvalidArgException("CArray index out of range");
        return static_cast<size_t>(index);
    }
    std::vector<TYPE> m_items;
};

/// CStringArray is MFC's array of strings.
class CStringArray : public CArray<CString, const CString&> {};
