#pragma once

// An answer of the tile service read as its bytes come, in whatever pieces,
// with what a hostile service can make the program hold bounded where it is
// read: the head no further than kMaxHeadBytes and kMaxHeaderLines (interim
// answers and the trailer of a chunked body within the same bytes), taken
// apart in one pass; the body without content coding (an answer coded
// anyway fails, never inflated) and no further than kMaxBodyBytes, whatever
// its length says and however it is framed: a length, chunks, or up to the
// end of the connection; a chunked body's framing (size lines with their
// extensions, line ends) no further than kMaxFramingBytes. Each byte taken
// is looked at and moved a few times at most, in whatever pieces it comes
// (Work). Any thread; one answer, one thread at a time.

#include <QByteArray>

#include <optional>

// What is read of the head of an answer.
struct TileAnswerHead
{
    int status = 0;
    std::optional<qint64> length; // Content-Length
    bool chunked = false;         // Transfer-Encoding: chunked
    QByteArray type;              // Content-Type
    QByteArray location;          // Location
};

// The head of an answer, up to and including its blank line, with LF or
// CRLF line ends; nothing when it is longer than kMaxHeadBytes, has more
// than kMaxHeaderLines header lines, is malformed (a control byte in a line,
// a line that is no header), names a content coding other than identity or
// a transfer coding other than chunked, or leaves its body's length in
// doubt (two lengths that differ, a length and chunks).
std::optional<TileAnswerHead> ParseTileAnswerHead(const QByteArray& head);

class CTileAnswer
{
public:
    static constexpr int kMaxHeadBytes = 32 * 1024;
    static constexpr int kMaxHeaderLines = 100;
    static constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;
    // Chunks of a few bytes, or long extensions, are no tile service's.
    static constexpr qint64 kMaxFramingBytes = 1024 * 1024;

    enum class Outcome
    {
        Reading,  // more is to come
        Tile,     // 200 with its whole body
        Missing,  // 404: the service has no such tile
        Redirect, // a redirect, to Location()
        Failed    // anything else: the service failing, or beyond the bounds
    };

    // Takes the answer's next bytes; what the answer is after them. Once it
    // is no longer Reading it stays as it is and takes nothing more.
    Outcome Take(const QByteArray& bytes);
    // The connection ended: a body that has neither length nor chunks is
    // whole; any other answer still Reading fails.
    Outcome End();

    Outcome Result() const { return m_outcome; }
    const QByteArray& Body() const { return m_body; }         // of a tile
    const QByteArray& Type() const { return m_type; }         // of a tile: its Content-Type
    const QByteArray& Location() const { return m_location; } // of a redirect, as the answer gave it
    // Why the answer failed, in a few words for the log; empty otherwise.
    const QByteArray& Failure() const { return m_failure; }
    // Bytes taken so far, and how far it has gone: for the log of an
    // answer that does not come whole in time.
    qint64 Taken() const { return m_taken; }
    bool HeadRead() const { return m_stage != Stage::Head; }
    qint64 BodyBytes() const { return m_body.size(); }
    // What reading has cost: the bytes copied, searched and moved, which
    // stays within a small multiple of Taken().
    qint64 Work() const { return m_work; }

private:
    enum class Stage
    {
        Head,
        Body,      // m_left bytes, or up to the end when it is negative
        ChunkSize, // the size line of the next chunk
        ChunkData, // m_left bytes of it
        ChunkEnd,  // the line end after a chunk
        Trailer    // header lines after the last chunk, up to a blank one
    };

    // Uses what m_buffer holds from m_used in the current stage; false when
    // it needs more bytes or the answer is decided.
    bool Use();
    bool UseHead();
    bool UseChunkSize();
    bool UseChunkEnd();
    bool UseTrailer();
    // The end of the line that starts at m_used (the index of its '\n'),
    // searching only what came since the last search; -1 while it has not
    // come.
    int LineEnd();
    // Consumes `count` bytes from m_used: they were used.
    void Used(int count);
    // Counts chunk framing against its bound; false (and failed) beyond it.
    bool Frame(int count);
    // Moves `count` bytes from m_used to the body; fails beyond the cap.
    bool Keep(qint64 count);
    void Fail(const QByteArray& why);
    void Decide(Outcome outcome);

    Outcome m_outcome = Outcome::Reading;
    QByteArray m_failure;
    Stage m_stage = Stage::Head;
    QByteArray m_buffer; // taken; what lies before m_used was used
    int m_used = 0;
    int m_scanned = 0;   // m_buffer is searched for the current line's end from here
    int m_headBytes = 0; // of the heads before this one (interim answers), then of the trailer
    qint64 m_left = -1;  // body or chunk bytes still to come
    qint64 m_framing = 0; // chunk framing so far
    qint64 m_taken = 0;
    qint64 m_work = 0;
    QByteArray m_body;
    QByteArray m_type;
    QByteArray m_location;
};
