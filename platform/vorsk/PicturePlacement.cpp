#include "PicturePlacement.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// The share of an intact stream's pictures whose order counts step alike,
// at least, for the counts to tell places; and of its groups that keep one
// length, for it to be their length.
constexpr double kToldShare = 0.8;
constexpr double kGroupShare = 0.5;
// Key frame ids that count, and those that alternate; the share of an
// intact stream's pairs of key frames whose ids step by one, at least, for
// them to count its groups.
constexpr double kIdShare = 2.0 / 3;
constexpr uint32_t kCountingIds = 65536;
constexpr uint32_t kAlternatingIds = 2;
// Fragments behind one whose join is not borne out that may join in its stead.
constexpr size_t kLookAhead = 8;
// How far the bytes between fragments may stray from the usual sizes of
// the pictures lost: in usual pictures, in standard deviations of their
// sum, and as a share of the bytes.
constexpr double kStrayPictures = 1;
constexpr double kStrayDeviations = 3;
constexpr double kStrayShare = 0.05;
// A picture this many times the median size of its kind, and this many
// bytes more, holds bytes that are not its own: it tells no usual size.
constexpr double kOversizeFactor = 4;
constexpr double kOversizeBytes = 512;
// A fragment's last picture cut by the damage behind it, and the one before
// it where the damage began there: the pictures asked about at each end;
// and at most this many in all (decoding them takes time).
constexpr int kCutEnds = 2;
constexpr int kMostAsked = 64;
// Pictures a seam (where moved bytes begin or end) takes between the
// whole pictures on its two sides: the one it cuts, and one more whose end
// it took with it.
constexpr int64_t kSeamPictures = 2;
// Fragments set aside at once, at most (blocks out of their place).
constexpr size_t kMostAside = 32;

// `a` - `b` as the low bits of order counts tell it: the nearest difference.
int64_t OrderDifference(uint32_t a, uint32_t b, uint32_t modulus)
{
    if (modulus == 0) return int64_t{a} - int64_t{b};
    const int64_t difference = (int64_t{a} - int64_t{b}) % modulus;
    const int64_t positive = difference < 0 ? difference + modulus : difference;
    return positive >= modulus / 2 ? positive - modulus : positive;
}

int64_t FloorDivide(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

template <typename Counts> auto Commonest(const Counts& counts)
{
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; });
}

} // namespace

CPicturePlacement::CPicturePlacement(std::span<const Picture> pictures, std::span<const Wiped> wiped)
    : m_pictures(pictures), m_wiped(wiped)
{
    Learn();
}

void CPicturePlacement::Learn()
{
    Numbering& n = m_numbering;
    // The usual sizes, from the pictures not far larger than the median of
    // their kind (those hold bytes that are not theirs).
    for (const bool key : {false, true}) {
        std::vector<double> lengths;
        for (const Picture& picture : m_pictures)
            if (picture.key == key) lengths.push_back(picture.length);
        if (lengths.empty()) continue;
        std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2),
                         lengths.end());
        const double limit = kOversizeFactor * lengths[lengths.size() / 2] + kOversizeBytes;
        std::erase_if(lengths, [&](double length) { return length > limit; });
        double sum = 0, squares = 0;
        for (const double length : lengths) {
            sum += length;
            squares += length * length;
        }
        const auto count = static_cast<double>(lengths.size());
        n.mean[key] = sum / count;
        n.variance[key] = std::max(0.0, squares / count - n.mean[key] * n.mean[key]);
    }
    if (n.mean[1] == 0) {
        n.mean[1] = n.mean[0];
        n.variance[1] = n.variance[0];
    }
    if (n.mean[0] == 0) {
        n.mean[0] = n.mean[1];
        n.variance[0] = n.variance[1];
    }

    // Over the stretches that no damage broke: the lengths of whole groups
    // and how their key frames' ids step; within each group, the steps
    // between its order counts sorted (the order they show in) and how
    // often the stored order goes back.
    std::map<int64_t, size_t> lengths;
    size_t groups = 0;
    std::vector<std::pair<uint32_t, uint32_t>> ids;
    std::map<int64_t, size_t> steps;
    size_t sortedSteps = 0, storedSteps = 0, backward = 0;
    bool keysAtZero = true;
    std::optional<size_t> key;
    std::vector<int64_t> stretch; // order counts of the stretch, taken on from its first
    uint32_t lastOrder = 0;
    const auto endStretch = [&] {
        std::sort(stretch.begin(), stretch.end());
        for (size_t i = 1; i < stretch.size(); ++i) {
            ++steps[stretch[i] - stretch[i - 1]];
            ++sortedSteps;
        }
        stretch.clear();
    };
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        const Picture& picture = m_pictures[i];
        if (picture.damageBefore) {
            key.reset();
            endStretch();
        }
        if (picture.key) {
            if (key) {
                ++lengths[static_cast<int64_t>(i - *key)];
                ++groups;
                if (m_pictures[*key].keyId && picture.keyId)
                    ids.emplace_back(*m_pictures[*key].keyId, *picture.keyId);
            }
            key = i;
            endStretch();
            keysAtZero = keysAtZero && (!picture.order || *picture.order == 0);
        }
        if (!picture.order) {
            endStretch();
            continue;
        }
        const int64_t order = stretch.empty() ? int64_t{*picture.order}
                                              : stretch.back() + OrderDifference(*picture.order, lastOrder,
                                                                                 picture.orderModulus);
        if (!stretch.empty()) {
            ++storedSteps;
            if (order < stretch.back()) ++backward;
        }
        stretch.push_back(order);
        lastOrder = *picture.order;
    }
    endStretch();

    if (!lengths.empty() &&
        static_cast<double>(Commonest(lengths)->second) >= kGroupShare * static_cast<double>(groups))
        n.groupLength = Commonest(lengths)->first;
    if (!steps.empty() && Commonest(steps)->first > 0 && keysAtZero &&
        static_cast<double>(Commonest(steps)->second) >= kToldShare * static_cast<double>(sortedSteps)) {
        n.told = true;
        n.step = static_cast<uint32_t>(Commonest(steps)->first);
        n.reorders = static_cast<double>(backward) >= (1 - kToldShare) * static_cast<double>(storedSteps);
    }
    // Ids that go up by one from group to group, or alternate, count the
    // groups (bytes out of their place may break a few pairs); an encoder
    // that names every key frame alike tells nothing.
    if (ids.size() >= 2) {
        const bool small =
            std::all_of(ids.begin(), ids.end(), [](const auto& p) { return p.first < 2 && p.second < 2; });
        const uint32_t modulus = small ? kAlternatingIds : kCountingIds;
        const auto counted = std::count_if(ids.begin(), ids.end(), [&](const auto& p) {
            return (p.second + modulus - p.first % modulus) % modulus == 1;
        });
        if (static_cast<double>(counted) >= kIdShare * static_cast<double>(ids.size())) n.keyIds = modulus;
    }
}

int64_t CPicturePlacement::Round(const Picture& picture) const
{
    const Numbering& n = m_numbering;
    const int64_t places = picture.orderModulus / n.step;
    return n.told && n.groupLength > places ? places : 0;
}

std::vector<CPicturePlacement::Fragment> CPicturePlacement::Fragments(std::vector<bool>& cut) const
{
    const Numbering& n = m_numbering;
    std::vector<Fragment> fragments;
    // The group being read: its places so far, its key frame's id, whether
    // its key frame is in the fragment.
    std::set<int64_t> seen;
    std::optional<uint32_t> groupId;
    bool keyed = false;
    int64_t order = 0; // the last picture's order count, taken on from the fragment's first
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        const Picture& picture = m_pictures[i];
        if (n.told && !picture.order) {
            cut[i] = true; // its head is damaged
            continue;
        }
        const bool open = !fragments.empty() && fragments.back().last + 1 == i && !picture.damageBefore;
        std::optional<int64_t> place;
        int64_t taken = 0;
        if (open && !n.told) {
            place = picture.key ? 0 : static_cast<int64_t>(seen.size());
        } else if (open && picture.key) {
            // A key frame follows a whole group of the stream's length (as
            // far as the places of a group without its key frame tell it),
            // whose id is the one before its own.
            const int64_t high = *seen.rbegin();
            const bool whole = static_cast<int64_t>(seen.size()) == high - *seen.begin() + 1;
            const int64_t round = keyed ? 0 : Round(m_pictures[fragments.back().first]);
            const int64_t missing = n.groupLength - 1 - high;
            const bool length =
                n.groupLength == 0 || missing == 0 || (round != 0 && missing > 0 && missing % round == 0);
            const bool id = n.keyIds == 0 || !groupId || !picture.keyId ||
                            (*picture.keyId + n.keyIds - *groupId % n.keyIds) % n.keyIds == 1;
            if (whole && length && id) {
                place = 0;
                if (!keyed) fragments.back().shift = n.groupLength == 0 ? 0 : missing;
            }
        } else if (open) {
            taken = order + OrderDifference(*picture.order, *m_pictures[i - 1].order, picture.orderModulus);
            const int64_t candidate = taken / n.step;
            // The next place (any not taken where pictures are stored out of
            // order), within the stream's group length: a picture beyond it
            // lost its key frame.
            const bool next = (n.reorders || candidate == *seen.rbegin() + 1) &&
                              (n.groupLength == 0 || candidate < n.groupLength);
            if (taken >= 0 && taken % n.step == 0 && next && !seen.contains(candidate)) place = candidate;
        }
        if (!place) {
            fragments.push_back({i, i, {}});
            if (!picture.key && Round(picture) != 0) fragments.back().shift.reset();
            taken = picture.key || !n.told ? 0 : int64_t{*picture.order};
            place = taken / n.step;
        } else {
            fragments.back().last = i;
        }
        if (picture.key || fragments.back().places.empty()) {
            seen.clear();
            groupId = picture.key ? picture.keyId : std::nullopt;
            keyed = picture.key;
        }
        if (picture.key) taken = 0;
        seen.insert(*place);
        order = taken;
        fragments.back().places.push_back(*place);
    }
    return fragments;
}

int64_t CPicturePlacement::FirstGroupLow(const Fragment& fragment) const
{
    int64_t low = fragment.places.front();
    for (size_t k = 1; k < fragment.places.size() && !m_pictures[fragment.first + k].key; ++k)
        low = std::min(low, fragment.places[k]);
    return low;
}

int64_t CPicturePlacement::LastGroupHigh(const Fragment& fragment) const
{
    int64_t high = fragment.places.back();
    for (size_t k = fragment.places.size() - 1; k > 0 && !m_pictures[fragment.first + k].key; --k)
        high = std::max(high, fragment.places[k - 1]);
    return high;
}

std::optional<uint32_t> CPicturePlacement::FirstId(const Fragment& fragment) const
{
    const uint32_t modulus = m_numbering.keyIds;
    for (size_t i = fragment.first; i <= fragment.last && modulus != 0; ++i) {
        if (!m_pictures[i].key) continue;
        if (!m_pictures[i].keyId) return std::nullopt;
        // Pictures before the fragment's first key frame belong to the group before it.
        return (*m_pictures[i].keyId + (i == fragment.first ? 0 : modulus - 1)) % modulus;
    }
    return std::nullopt;
}

std::optional<uint32_t> CPicturePlacement::LastId(const Fragment& fragment) const
{
    for (size_t i = fragment.last + 1; i-- > fragment.first && m_numbering.keyIds != 0;) {
        if (m_pictures[i].key) return m_pictures[i].keyId;
    }
    return std::nullopt;
}

int64_t CPicturePlacement::OwnCut(const Fragment& before, int64_t high, size_t end,
                                  const std::vector<bool>& cut) const
{
    const Numbering& n = m_numbering;
    int64_t own = 0;
    int64_t place = high;
    for (size_t i = before.last + 1; i < end && cut[i] && !m_pictures[i].damageBefore; ++i) {
        const Picture& picture = m_pictures[i];
        const Picture& last = m_pictures[i - 1];
        const bool follows = picture.key
                                 ? n.groupLength == 0 || place + 1 == n.groupLength
                                 : picture.order && last.order &&
                                       OrderDifference(*picture.order, *last.order, picture.orderModulus) ==
                                           static_cast<int64_t>(n.step);
        if (!follows) break;
        own += picture.heads;
        place = picture.key ? 0 : place + 1;
    }
    return own;
}

std::optional<int64_t> CPicturePlacement::SeamLost(const Fragment& before, int64_t beforeShift,
                                                   const Fragment& after) const
{
    const Numbering& n = m_numbering;
    if (!n.told || n.groupLength == 0 || !after.shift) return std::nullopt;
    const bool beforeKeyed =
        std::any_of(m_pictures.begin() + static_cast<std::ptrdiff_t>(before.first),
                    m_pictures.begin() + static_cast<std::ptrdiff_t>(before.last) + 1,
                    [](const Picture& p) { return p.key; });
    const int64_t high = LastGroupHigh(before) + (beforeKeyed ? 0 : beforeShift);
    const int64_t low = FirstGroupLow(after) + *after.shift;
    if (high >= n.groupLength) return std::nullopt;
    // The same group carried on, or the next one (where the seam cut its
    // key frame, from the pictures after it); the key frames' ids, where
    // both tell them, say which.
    const std::optional<uint32_t> a = LastId(before);
    const std::optional<uint32_t> b = FirstId(after);
    for (const bool next : {false, true}) {
        if (!next && m_pictures[after.first].key) continue;
        const int64_t lost = next ? n.groupLength - 1 - high + low : low - high - 1;
        if (lost < 0 || lost > kSeamPictures) continue;
        if (a && b && (*b + n.keyIds - *a % n.keyIds) % n.keyIds != (next ? 1u : 0u)) continue;
        return lost;
    }
    return std::nullopt;
}

int64_t CPicturePlacement::Lay(const Fragment& fragment, int64_t high, int64_t lost,
                               const std::function<void(size_t, int64_t)>& each) const
{
    // The first group's lowest place follows the highest frame before by
    // the pictures lost; each picture stands at its place from its group's
    // key frame, which follows the highest frame of the group before it.
    int64_t start = high + 1 + lost - FirstGroupLow(fragment);
    for (size_t k = 0; k < fragment.places.size(); ++k) {
        if (k > 0 && m_pictures[fragment.first + k].key) start = high + 1;
        const int64_t frame = start + fragment.places[k];
        high = k == 0 || m_pictures[fragment.first + k].key ? frame : std::max(high, frame);
        if (each) each(fragment.first + k, frame);
    }
    return high;
}

bool CPicturePlacement::Repeats(const Fragment& fragment) const
{
    // Its first and last pictures may be pieces, cut where the copy begins
    // and ends.
    size_t repeated = 0;
    for (size_t i = fragment.first; i <= fragment.last; ++i) {
        if (m_pictures[i].repeated)
            ++repeated;
        else if (i != fragment.first && i != fragment.last)
            return false;
    }
    return repeated > 0;
}

int64_t CPicturePlacement::Excess(const Picture& picture) const
{
    // Twice the usual size of its kind and a usual picture more: it holds
    // at least one picture's bytes that are not its own.
    const double usual = m_numbering.mean[picture.key];
    const auto length = static_cast<double>(picture.length);
    return length > 2 * usual + m_numbering.mean[0] ? std::llround(length - usual) : 0;
}

std::pair<double, double> CPicturePlacement::UsualBytes(int64_t after, int64_t lost) const
{
    const Numbering& n = m_numbering;
    const int64_t group = n.groupLength;
    const int64_t keys = group == 0 ? 0 : FloorDivide(after + lost, group) - FloorDivide(after, group);
    const double others = static_cast<double>(lost - keys);
    const double bytes = static_cast<double>(keys) * n.mean[1] + others * n.mean[0];
    const double variance = static_cast<double>(keys) * n.variance[1] + others * n.variance[0];
    return {bytes, kStrayPictures * n.mean[0] + kStrayDeviations * std::sqrt(variance) + kStrayShare * bytes};
}

CPicturePlacement::Join CPicturePlacement::JoinAfter(const Fragment* before, int64_t beforeShift,
                                                     const Fragment& after, const std::vector<bool>& cut,
                                                     std::span<const Fragment> passed) const
{
    const Numbering& n = m_numbering;
    const Picture& first = m_pictures[after.first];
    const int64_t from =
        before == nullptr ? 0 : m_pictures[before->last].offset + m_pictures[before->last].length;
    // A picture far larger than usual before the damage holds its bytes
    // (they ran on behind its slices, which decode whole).
    const int64_t bytes = first.offset - from + (before == nullptr ? 0 : Excess(m_pictures[before->last]));
    const int64_t shift = after.shift.value_or(0);
    // A key frame right behind a group, with nothing between: a group of
    // another length (a picture of another place may follow a whole one).
    if (bytes <= 0 && (before == nullptr || first.key)) return {0, true, shift};
    const int64_t group = n.groupLength;
    const double meanPicture =
        group == 0 ? n.mean[0]
                   : (n.mean[1] + static_cast<double>(group - 1) * n.mean[0]) / static_cast<double>(group);
    const auto guess = std::llround(static_cast<double>(bytes) / std::max(1.0, meanPicture));
    if (!n.told) return {guess, true, 0};

    // The highest place of the group before (whole) and the lowest of the
    // fragment's first group, and where the latter may stand: the pictures
    // lost are those between, whole groups between too.
    const bool beforeKeyed =
        before != nullptr && std::any_of(m_pictures.begin() + static_cast<std::ptrdiff_t>(before->first),
                                         m_pictures.begin() + static_cast<std::ptrdiff_t>(before->last) + 1,
                                         [](const Picture& p) { return p.key; });
    const int64_t high = before == nullptr ? -1 : LastGroupHigh(*before) + (beforeKeyed ? 0 : beforeShift);
    const int64_t low = FirstGroupLow(after);
    if (group == 0) {
        // Groups of no one length: only the same group tells a count.
        if (before != nullptr && !first.key && low + shift > high)
            return {low + shift - high - 1, true, shift};
        return {guess, true, shift};
    }
    const int64_t round = after.shift ? 0 : Round(first);
    std::vector<int64_t> places; // where the first group's lowest may stand
    for (int64_t place = low + shift; place < group && (places.empty() || round != 0);
         place += std::max<int64_t>(round, 1))
        places.push_back(place);
    if (places.empty()) places.push_back(low + shift);
    // Counting ids say how many groups went.
    std::optional<int64_t> residue;
    if (before != nullptr) {
        const std::optional<uint32_t> a = LastId(*before);
        const std::optional<uint32_t> b = FirstId(after);
        if (a && b) residue = (*b + n.keyIds - *a % n.keyIds) % n.keyIds;
    }
    // The pictures lost where the first group is `k` groups after the group
    // before and its lowest stands at `place`; none where that cannot be.
    struct Candidate
    {
        int64_t lost;
        int64_t place;
    };
    const auto candidate = [&](int64_t k, int64_t place) -> std::optional<Candidate> {
        const int64_t lost = place - high - 1 + k * group;
        if (lost < 0 || (residue && k % n.keyIds != *residue)) return std::nullopt;
        return Candidate{lost, place};
    };
    std::vector<Candidate> candidates;
    const auto near =
        static_cast<int64_t>(static_cast<double>(bytes) / (meanPicture * static_cast<double>(group)));
    const auto add = [&](int64_t k) {
        for (const int64_t place : places)
            if (const auto c = candidate(k, place)) candidates.push_back(*c);
    };
    for (int64_t k = 0; k <= 1; ++k)
        add(k);
    for (int64_t k = std::max<int64_t>(2, near - 2); k <= near + 2; ++k)
        add(k);
    if (residue) {
        // The nearest counts the ids allow, below and above.
        const int64_t up = near + ((*residue - near % n.keyIds) + n.keyIds) % n.keyIds;
        add(up);
        add(up - n.keyIds);
    }
    if (candidates.empty()) return {guess, false, shift};
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.lost < b.lost; });

    // Bytes inserted took the pictures they cut, and at most one more whose
    // head they hid. Zeros, and pictures of another place that repeat none
    // of the stream's, were written over others.
    const bool wiped = std::any_of(m_wiped.begin(), m_wiped.end(), [&](const Wiped& w) {
        return w.offset < first.offset && w.offset + w.bytes > from;
    });
    const bool others = std::any_of(passed.begin(), passed.end(), [&](const Fragment& f) {
        return std::any_of(m_pictures.begin() + static_cast<std::ptrdiff_t>(f.first),
                           m_pictures.begin() + static_cast<std::ptrdiff_t>(f.last) + 1,
                           [](const Picture& p) { return !p.repeated; });
    });
    const int64_t own = before == nullptr ? 0 : OwnCut(*before, high, after.first, cut);
    const auto inserted =
        std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.lost >= own; });
    if (before != nullptr && !wiped && !others && inserted != candidates.end() && inserted->lost <= own + 1)
        return {inserted->lost, true, inserted->place - low};

    // Bytes written over pictures: as many as fill them best.
    Join best;
    double bestError = INFINITY;
    for (const Candidate& c : candidates) {
        const auto [usual, stray] = UsualBytes(high, c.lost);
        const double error = std::abs(usual - static_cast<double>(bytes));
        if (error < bestError) {
            bestError = error;
            best = {c.lost, error <= stray, c.place - low};
        }
    }
    return best;
}

std::vector<CPicturePlacement::Placed>
CPicturePlacement::Frames(const std::function<bool(size_t)>& decodesWhole) const
{
    std::vector<bool> cut(m_pictures.size(), false);
    std::vector<Fragment> fragments = Fragments(cut);
    // A picture at a fragment's end that damage or a seam follows may be cut.
    int asked = 0;
    for (Fragment& fragment : fragments) {
        if (fragment.last + 1 >= m_pictures.size()) continue;
        for (int end = 0; end < kCutEnds && !fragment.places.empty() && asked++ < kMostAsked &&
                          !decodesWhole(fragment.last);
             ++end) {
            cut[fragment.last] = true;
            fragment.places.pop_back();
            --fragment.last;
        }
    }
    std::erase_if(fragments, [](const Fragment& f) { return f.places.empty(); });

    // Each fragment where its join bears it out. One that is not borne out
    // is of another place where a fragment behind it joins in its stead; or
    // the fragment before it is, where it joins the one before that
    // instead: whichever passes over fewer pictures. Else it stands where
    // its numbering puts it nearest.
    struct Kept
    {
        size_t fragment;
        Join join;
    };
    std::vector<Kept> kept;
    const auto pictures = [&](size_t from, size_t to) {
        size_t count = 0;
        for (size_t f = from; f < to; ++f)
            count += fragments[f].places.size();
        return count;
    };
    const auto joinAfter = [&](size_t count, size_t from, size_t to) {
        // Of fragment `to` behind the first `count` kept, passing over those from `from` on.
        const Fragment* before = count == 0 ? nullptr : &fragments[kept[count - 1].fragment];
        const int64_t shift = count == 0 ? 0 : kept[count - 1].join.shift;
        return JoinAfter(before, shift, fragments[to], cut, std::span(fragments).subspan(from, to - from));
    };
    // Fragments of another place, set aside: each stands where its
    // numbering carries on a kept one across a seam.
    std::vector<size_t> elsewhere;
    const auto seamBehind = [&](const Kept& before, size_t f) {
        return SeamLost(fragments[before.fragment], before.join.shift, fragments[f]);
    };
    const auto seamAfterKept = [&](size_t f) {
        return kept.empty() ? std::nullopt : seamBehind(kept.back(), f);
    };
    const auto seamJoin = [&](size_t f, int64_t lost) { return Join{lost, true, fragments[f].shift.value_or(0)}; };
    const auto setAside = [&](size_t from, size_t to) {
        for (size_t f = from; f < to; ++f)
            if (!Repeats(fragments[f])) elsewhere.push_back(f); // a second copy is passed over
        // Each is weighed at every seam after it: the farthest back in the
        // file is passed over beyond a few.
        if (elsewhere.size() > kMostAside)
            elsewhere.erase(elsewhere.begin(), elsewhere.end() - static_cast<std::ptrdiff_t>(kMostAside));
    };
    for (size_t i = 0; i < fragments.size(); ++i) {
        // Of the fragments that carry on the last one kept across a seam
        // (set aside before, the next in the file, or one a little further
        // on), the one that loses the fewest pictures there goes next;
        // those it passes over in the file are set aside. The key frames'
        // ids may only alternate: a group two on may carry on as well.
        const auto seamLoss = [&](size_t f) { return seamAfterKept(f).value_or(kSeamPictures + 1); };
        while (!elsewhere.empty()) {
            const auto carries = std::min_element(elsewhere.begin(), elsewhere.end(),
                                                  [&](size_t a, size_t b) { return seamLoss(a) < seamLoss(b); });
            if (seamLoss(*carries) >= seamLoss(i)) break;
            kept.push_back({*carries, seamJoin(*carries, seamLoss(*carries))});
            elsewhere.erase(carries);
        }
        size_t next = i;
        for (size_t s = i + 1; s < fragments.size() && s <= i + kLookAhead; ++s) {
            if (seamLoss(s) < seamLoss(next)) next = s;
        }
        setAside(i, next);
        i = next;
        Join join = joinAfter(kept.size(), i, i);
        // Behind a fragment that is not the one before it in the file, the
        // bytes between tell nothing: the seam does.
        if (const std::optional<int64_t> seam = seamAfterKept(i); seam && kept.back().fragment + 1 != i)
            join = seamJoin(i, *seam);
        if (!join.borneOut) {
            std::optional<Kept> ahead;
            for (size_t s = i + 1; !ahead && s < fragments.size() && s <= i + kLookAhead; ++s) {
                if (const Join instead = joinAfter(kept.size(), i, s); instead.borneOut)
                    ahead = Kept{s, instead};
            }
            // The fragment before is not given up for one that holds far
            // fewer pictures, nor where it opens the stream with its key
            // frame: a small block out of its place does not outweigh the
            // stream around it.
            const auto opens = [&](size_t f) {
                return fragments[f].first == 0 && m_pictures[0].key && !m_pictures[0].damageBefore;
            };
            std::optional<Join> back;
            if (!kept.empty() && !opens(kept.back().fragment) &&
                pictures(kept.back().fragment, kept.back().fragment + 1) <= 2 * fragments[i].places.size()) {
                const size_t from = kept.size() == 1 ? 0 : kept[kept.size() - 2].fragment + 1;
                if (const Join instead = joinAfter(kept.size() - 1, from, i); instead.borneOut)
                    back = instead;
            }
            const size_t backPictures = back ? pictures(kept.back().fragment, kept.back().fragment + 1) : 0;
            if (ahead && (!back || pictures(i, ahead->fragment) <= backPictures)) {
                setAside(i, ahead->fragment);
                i = ahead->fragment;
                join = ahead->join;
            } else if (back) {
                setAside(kept.back().fragment, kept.back().fragment + 1);
                kept.pop_back();
                join = *back;
            } else if (Repeats(fragments[i])) {
                continue; // a second copy of pictures the stream holds
            }
        }
        kept.push_back({i, join});
    }

    // A fragment still set aside stands between two kept that it carries
    // on and that carry it on across seams, where the pictures between
    // them are as many as it and those the seams cut (a block traded far),
    // or behind the last kept.
    // One pass over the kept (each behind one placed is weighed next): the
    // work grows with the kept times the few set aside.
    for (size_t k = 1; k <= kept.size() && !elsewhere.empty(); ++k) {
        for (auto f = elsewhere.begin(); f != elsewhere.end(); ++f) {
            const std::optional<int64_t> into = seamBehind(kept[k - 1], *f);
            if (!into) continue;
            if (k < kept.size()) {
                Kept& after = kept[k];
                const std::optional<int64_t> out = seamBehind({*f, seamJoin(*f, *into)}, after.fragment);
                const int64_t between = *into + Lay(fragments[*f], -1, 0, {}) + 1 + out.value_or(0);
                if (!out || std::abs(between - after.join.lost) * 2 >= m_numbering.groupLength) continue;
                after.join.lost = *out;
            }
            kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(k), {*f, seamJoin(*f, *into)});
            elsewhere.erase(f);
            break;
        }
    }

    // A fragment that pictures lost follow with nothing between holds their
    // bytes in its last picture (which decodes by chance): it is cut too.
    for (size_t k = 1; k < kept.size(); ++k) {
        const Fragment& before = fragments[kept[k - 1].fragment];
        const Fragment& after = fragments[kept[k].fragment];
        if (kept[k].join.lost > 0 && before.last + 1 == after.first && !m_pictures[after.first].damageBefore)
            cut[before.last] = true;
    }
    // So does one that a block kept at another place follows in the file
    // with nothing between: its last picture runs on across the seam.
    std::vector<bool> isKept(fragments.size() + 1, false);
    for (const Kept& k : kept)
        isKept[k.fragment] = true;
    for (size_t k = 0; k < kept.size(); ++k) {
        const size_t f = kept[k].fragment;
        const bool seam = isKept[f + 1] && (k + 1 == kept.size() || kept[k + 1].fragment != f + 1);
        if (seam && fragments[f].last + 1 == fragments[f + 1].first && !m_pictures[fragments[f + 1].first].damageBefore)
            cut[fragments[f].last] = true;
    }

    std::vector<Placed> placed(m_pictures.size());
    int64_t high = -1;
    for (size_t run = 0; run < kept.size(); ++run) {
        high = Lay(fragments[kept[run].fragment], high, kept[run].join.lost, [&](size_t picture, int64_t frame) {
            placed[picture].run = run;
            if (!cut[picture]) placed[picture].frame = frame;
        });
    }
    return placed;
}
