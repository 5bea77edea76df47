#pragma once

// The files a folder search listed and has not yet put into a group, in
// listing order, with the lookups the grouping rules need: by start second
// and channel, and by the beginning of the path. Taking a group out costs
// O(log n) per file, so that grouping a folder of n files takes O(n log n)
// (a card's day of one-minute recordings is thousands of files). Used by
// one search at a time.

#include "RecSearch.h"

#include <set>
#include <string_view>
#include <tuple>
#include <vector>

class CRecPool
{
public:
    using Entry = CRecSearch::_tagRecFile;

    explicit CRecPool(std::vector<Entry> entries);
    CRecPool(const CRecPool&) = delete;
    CRecPool& operator=(const CRecPool&) = delete;

    bool Empty() const { return m_byPath.empty(); }
    // An entry by its place in the listing, whether or not it is left.
    const Entry& operator[](size_t index) const { return m_entries[index]; }
    // Takes out the first entry left, in listing order. The pool must not
    // be empty.
    Entry TakeFirst();
    // Takes the entry out; one that is not left is ignored.
    void Take(size_t index);

    // Of the entries left that start on the date of `day` at a second of
    // the day (hour x 3600 + minute x 60 + second) from `first` to `last`:
    // the first of each channel, in listing order. Meant for windows of a
    // few seconds.
    std::vector<size_t> FirstOfEachChannel(const SYSTEMTIME& day, int first, int last) const;
    // The entries left whose path begins with `prefix`, in listing order.
    std::vector<size_t> WithPathPrefix(std::string_view prefix) const;

private:
    // (date as yyyymmdd, second of the day, channel, index)
    using StartKey = std::tuple<uint32_t, int, int64_t, size_t>;
    static uint32_t DateOf(const SYSTEMTIME& t);
    static StartKey StartOf(const Entry& entry, size_t index);

    std::vector<Entry> m_entries;
    std::vector<bool> m_left;
    size_t m_next = 0; // no entry before it is left
    // Both hold exactly the entries left.
    std::set<StartKey> m_byStart;
    std::set<std::pair<std::string_view, size_t>> m_byPath;
};
