#pragma once

// Where the pictures of an elementary stream stand in its recording, told
// by the stream itself: a raw stream has no times, only each picture's
// place. Within a group of pictures the order counts (which start again at
// each key frame) give each picture its place; where the groups keep one
// length and the key frames' ids count, they tell how many groups damage
// took. The pictures are cut into fragments: runs whose numbering follows
// from one picture to the next with no damage between. Between two
// fragments the pictures lost are as many as the numbering allows: where
// that can be the pictures the bytes between cut, and at most one more
// whose head they hid (bytes inserted: a copy of the stream's own, random
// bytes), that many; else
// (bytes written over pictures: zeros, random bytes, pictures of another
// place that repeat none of the stream's) the count whose pictures, at the
// stream's usual sizes, best fill the bytes between. A fragment whose join those bytes do not bear out is
// of another place where a fragment behind it joins the pictures before it
// as the bytes bear out; else it stands where the numbering puts it
// nearest. Pictures cut by damage (at a fragment's end, not decoding whole)
// and fragments of another place are passed over, unless their numbering
// carries on a fragment across the seam where bytes were moved (a picture
// or two that the seam cut between them): blocks traded near or far hold
// whole pictures of their own times, which stand there.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class CPicturePlacement
{
public:
    // One access unit of the stream, in file order.
    struct Picture
    {
        int64_t offset = 0;
        uint32_t length = 0;
        bool key = false;
        uint32_t heads = 1; // pictures begun in it: more than one where damage joined them
        // The low bits of its order count the stream keeps, how many values
        // they hold; none where its heads do not tell them.
        std::optional<uint32_t> order = std::nullopt;
        uint32_t orderModulus = 0;
        std::optional<uint32_t> keyId = std::nullopt; // of a key frame, where the stream names it
        bool damageBefore = false;                    // damage was passed over between it and the one before
        bool repeated = false;                        // another picture of the stream holds the same bytes
    };
    // A block of zeros between pictures: bytes written over others.
    struct Wiped
    {
        int64_t offset = 0;
        int64_t bytes = 0;
    };

    CPicturePlacement(std::span<const Picture> pictures, std::span<const Wiped> wiped);

    // Where a picture stands: its frame number (its place among the
    // recording's pictures in presentation order, from its first at 0, lost
    // ones counted), or none for a picture passed over; and the run of
    // pictures it is read in: runs count up in the order they show, the
    // pictures of one run in file order (blocks out of their place make
    // the runs' order another than the file's).
    struct Placed
    {
        std::optional<int64_t> frame;
        size_t run = 0;
    };
    // `decodesWhole` tells whether a picture decodes without error; it is
    // asked about pictures that damage may have cut.
    std::vector<Placed> Frames(const std::function<bool(size_t)>& decodesWhole) const;

private:
    // What the stream's intact stretches tell of its numbering.
    struct Numbering
    {
        bool told = false;       // order counts tell the pictures' places in their groups
        uint32_t step = 1;       // of the order count from a picture to the next shown
        bool reorders = false;   // pictures are stored in another order than they show
        int64_t groupLength = 0; // of the groups of pictures, where they keep one; 0 where not
        uint32_t keyIds = 0;     // key frames' ids count up modulo this; 0 where they do not
        // Mean bytes of a picture that is not a key frame and of a key frame,
        // and their variance.
        double mean[2] = {};
        double variance[2] = {};
    };

    // Pictures [first, last] that follow one another, each with its place
    // in its group (from the group's key frame at 0). Where the order
    // counts' low bits run round within a group, the places of a first
    // group without its key frame are known only up to that round: `shift`
    // makes them whole (none where the fragment does not tell it).
    struct Fragment
    {
        size_t first = 0;
        size_t last = 0;
        std::vector<int64_t> places;
        std::optional<int64_t> shift = 0;
    };

    // How a fragment follows the one before it (or the stream's start): the
    // pictures lost between its first group's lowest place and the highest
    // of the group before, whether the bytes between bear that out, and
    // the shift of its first group's places this join gives them.
    struct Join
    {
        int64_t lost = 0;
        bool borneOut = false;
        int64_t shift = 0;
    };

    void Learn();
    // The fragments, and the pictures whose heads are damaged (in `cut`).
    std::vector<Fragment> Fragments(std::vector<bool>& cut) const;
    // `beforeShift`: the shift the join of `before` gave its first group;
    // `cut`: the pictures cut by damage; `passed`: the fragments between,
    // left out.
    Join JoinAfter(const Fragment* before, int64_t beforeShift, const Fragment& after,
                   const std::vector<bool>& cut, std::span<const Fragment> passed = {}) const;
    // How many places the low bits of the picture's order count hold
    // before they run round; 0 where they do not within a group.
    int64_t Round(const Picture& picture) const;
    // The lowest place of the fragment's first group, the highest of its
    // last, before any shift.
    int64_t FirstGroupLow(const Fragment& fragment) const;
    int64_t LastGroupHigh(const Fragment& fragment) const;
    // The id of the fragment's first group's key frame and of its last
    // group's, where the fragment tells them.
    std::optional<uint32_t> FirstId(const Fragment& fragment) const;
    std::optional<uint32_t> LastId(const Fragment& fragment) const;
    // The pictures cut by damage right behind `before` (whose last group's
    // highest place is `high`) that follow its numbering: pictures of its own
    // that the damage took.
    int64_t OwnCut(const Fragment& before, int64_t high, size_t end, const std::vector<bool>& cut) const;
    // The pictures lost between `before` (the shift its join gave its
    // first group: `beforeShift`) and `after` where `after` carries on its
    // numbering across a seam, the same group or the next: a few at most,
    // those the seam cut. None where it does not, or the numbering cannot
    // tell it (no one group length, counts that run round).
    std::optional<int64_t> SeamLost(const Fragment& before, int64_t beforeShift, const Fragment& after) const;
    // Gives the fragment's pictures their frames (to `each`, where given)
    // behind the highest frame before, `high`, and `lost` pictures; returns
    // the highest frame it holds.
    int64_t Lay(const Fragment& fragment, int64_t high, int64_t lost,
                const std::function<void(size_t, int64_t)>& each) const;
    // The bytes the picture holds beyond the usual where it is far larger
    // than usual.
    int64_t Excess(const Picture& picture) const;
    // Whether the fragment is a copy: its pictures hold the bytes of others.
    bool Repeats(const Fragment& fragment) const;
    // The bytes `lost` pictures hold at the stream's usual sizes after the
    // place `after` of a group, and how far they may stray from that.
    std::pair<double, double> UsualBytes(int64_t after, int64_t lost) const;

    std::span<const Picture> m_pictures;
    std::span<const Wiped> m_wiped;
    Numbering m_numbering;
};
