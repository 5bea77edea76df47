#pragma once

// The recording groups the user browses: the list the main window's last
// search and filter left, in start-time order. The main window fills it;
// the video view plays from it and the file panel's and video panel's lists
// show it. Views read it through a reference and hear of every change
// through the listener they added, so no view keeps a copy that could fall
// out of step.
//
// Thread: the user-interface thread.

#include "ListenerSet.h"
#include "RecGroupItem.h"

#include <set>
#include <string>
#include <vector>

class CRecGroupList
{
public:
    enum class Change
    {
        Reset,   // a new list (index -1)
        Updated, // the group at the index changed
        Removed, // the group at the index left the list
        Added,   // groups were added at the end, the first at the index
    };
    using Listener = CListenerSet<Change, int>::Listener;

    int Count() const { return static_cast<int>(m_items.size()); }
    // Null for an index outside the list.
    const _tagRecGroupItem* At(int index) const;
    const std::vector<_tagRecGroupItem>& Items() const { return m_items; }

    void Assign(std::vector<_tagRecGroupItem> items);
    // When the list's groups are the first of `items` (the same records, in
    // the same order), the rest, if any, are added at the end and told as
    // Added; the entries there keep their preview pictures, and `items` is
    // moved from. False otherwise, with nothing changed and `items` left as
    // it was, for the caller to use.
    bool Extend(std::vector<_tagRecGroupItem>& items);
    // The group record of the entry (its channels, times and names); the
    // entry keeps its preview picture. Nothing for an index outside.
    void Update(int index, const _tagRecGroup& group);
    void Remove(int index);
    // The entry's preview picture becomes the path (empty when it does not
    // fit the field); nothing for an index outside.
    void SetPreviewPicture(int index, const std::string& path);
    // The file holds damage that a reader passed over (MarkDamaged) or was
    // cut short (MarkCut): every entry that holds it, now and in later
    // lists of this session, counts as damaged or cut; each entry holding
    // it is told as Updated. Answers how many hold it; 0, and nothing told,
    // for a file known so already.
    int MarkDamaged(const std::string& path) { return Mark(m_damaged, path); }
    int MarkCut(const std::string& path) { return Mark(m_cut, path); }
    // One of the entry's files holds damage, or was cut short; false for
    // an index outside.
    bool IsDamaged(int index) const { return HoldsOneOf(index, m_damaged); }
    bool IsCut(int index) const { return HoldsOneOf(index, m_cut); }

    // The listener hears every change from now on; the id removes it.
    int AddListener(Listener listener);
    void RemoveListener(int id);

private:
    bool Holds(int index, const std::string& path) const;
    int Mark(std::set<std::string>& files, const std::string& path);
    bool HoldsOneOf(int index, const std::set<std::string>& files) const;

    std::vector<_tagRecGroupItem> m_items;
    std::set<std::string> m_damaged; // files found damaged
    std::set<std::string> m_cut;     // files found cut short
    CListenerSet<Change, int> m_listeners;
};
