/*
 * Keeps the browsed group entries in a vector and tells every change to the listeners as a Change
 * with an index. Index checks go through At, so each mutator ignores an index outside the list.
 * Damage and cut marks are kept by file path in two sets apart from the entries, so they survive
 * Assign and Extend and apply to any later entry that names the same file.
 */
#include "RecGroupList.h"

#include <cstring>

const _tagRecGroupItem* CRecGroupList::At(int index) const
{
    return index >= 0 && index < Count() ? &m_items[index] : nullptr;
}

void CRecGroupList::Assign(std::vector<_tagRecGroupItem> items)
{
    m_items = std::move(items);
    m_listeners.Tell(Change::Reset, -1);
}

bool CRecGroupList::Extend(std::vector<_tagRecGroupItem>& items)
{
    const size_t kept = m_items.size();
    if (items.size() < kept) return false;
    for (size_t i = 0; i < kept; ++i) {
        // Only the group-record prefix (sizeof(_tagRecGroup) bytes) is compared, so a differing
        // preview picture does not break the match.
        if (std::memcmp(&items[i], &m_items[i], sizeof(_tagRecGroup)) != 0) return false;
    }
    // Same length and the same records leave nothing to add, and no listener is told.
    if (items.size() == kept) return true;
    // The few entries there are keep their pictures; the many new ones are
    // moved in, not copied.
    for (size_t i = 0; i < kept; ++i)
        std::copy(std::begin(m_items[i].previewPicture), std::end(m_items[i].previewPicture), items[i].previewPicture);
    m_items = std::move(items);
    m_listeners.Tell(Change::Added, static_cast<int>(kept));
    return true;
}

void CRecGroupList::Update(int index, const _tagRecGroup& group)
{
    if (At(index) == nullptr) return;
    _tagRecGroupItem& item = m_items[index];
    char preview[MAX_PATH];
    // CopyRecGroup empties the preview field, so the picture path is saved first and put back
    // afterwards.
    std::copy(std::begin(item.previewPicture), std::end(item.previewPicture), preview);
    CopyRecGroup(&item, &group);
    std::copy(std::begin(preview), std::end(preview), item.previewPicture);
    m_listeners.Tell(Change::Updated, index);
}

void CRecGroupList::Remove(int index)
{
    if (At(index) == nullptr) return;
    m_items.erase(m_items.begin() + index);
    m_listeners.Tell(Change::Removed, index);
}

void CRecGroupList::SetPreviewPicture(int index, const std::string& path)
{
    if (At(index) == nullptr) return;
    char* field = m_items[index].previewPicture;
    // A path is never cut: one that does not fit leaves the entry without.
    const size_t length = path.size() < sizeof m_items[index].previewPicture ? path.size() : 0;
    std::memcpy(field, path.data(), length);
    field[length] = '\0';
    m_listeners.Tell(Change::Updated, index);
}

bool CRecGroupList::Holds(int index, const std::string& path) const
{
    // No bounds check here: Mark loops only over indices inside the list, and HoldsOneOf checks At
    // first.
    const _tagRecGroupItem& item = m_items[static_cast<size_t>(index)];
    for (int i = 0; i < item.count; ++i) {
        if (path == item.path[i]) return true;
    }
    return false;
}

int CRecGroupList::Mark(std::set<std::string>& files, const std::string& path)
{
    // A path already in the set returns 0 before any search, so a repeated report tells no
    // listener a second time.
    if (!files.insert(path).second) return 0;
    int holding = 0;
    for (int index = 0; index < Count(); ++index) {
        if (!Holds(index, path)) continue;
        ++holding;
        m_listeners.Tell(Change::Updated, index);
    }
    return holding;
}

bool CRecGroupList::HoldsOneOf(int index, const std::set<std::string>& files) const
{
    if (At(index) == nullptr) return false;
    for (const std::string& path : files) {
        if (Holds(index, path)) return true;
    }
    return false;
}

int CRecGroupList::AddListener(Listener listener)
{
    return m_listeners.Add(std::move(listener));
}

void CRecGroupList::RemoveListener(int id)
{
    m_listeners.Remove(id);
}
