/*
 * Reads a tile server's HTTP/1.x answer as it arrives in pieces and decides what it is: a tile
 * body, a redirect with its location, a missing tile on 404, or a failure with a reason. Take
 * appends each piece to a buffer and runs Use until no stage can go further. Use dispatches on the
 * stage (head, plain body, chunk size line, chunk data, chunk end, trailer), and each stage
 * consumes bytes through Used, which keeps m_scanned at or past m_used. Decide fixes the outcome
 * and drops the buffer, and from then on Take and End only return that outcome.
 */
#include "TileAnswer.h"

#include <algorithm>
#include <cctype>

namespace {

// A chunk's size line, its extensions included.
constexpr int kMaxChunkLine = 1024;
// What the answer's buffer keeps from its first bytes to its end.
constexpr int kBufferBytes = 16 * 1024;

bool SameText(const QByteArray& text, const char* other)
{
    return text.compare(other, Qt::CaseInsensitive) == 0;
}

int HexDigit(char c)
{
    // Called only on characters already passed by isxdigit; OR-ing 0x20 lowers 'A' to 'F', so 'B'
    // gives 11, like 'b'.
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "HTTP/1.x 200 Reason": the status; nothing for any other line.
std::optional<int> StatusOf(const QByteArray& line)
{
    const auto digit = [&](int i) { return line[i] >= '0' && line[i] <= '9'; };
    // For example, in "HTTP/1.1 404 Not Found" the digits at 9 to 11 read 404. "HTTP/1.1 200" with
    // no reason passes, and "HTTP/1.1 2000" fails because index 12 is not a space.
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || !digit(7) || line[8] != ' ' || !digit(9) ||
        !digit(10) || !digit(11) || (line.size() > 12 && line[12] != ' '))
        return std::nullopt;
    return line.mid(9, 3).toInt();
}

} // namespace

std::optional<TileAnswerHead> ParseTileAnswerHead(const QByteArray& head)
{
    if (head.size() > CTileAnswer::kMaxHeadBytes) return std::nullopt;
    TileAnswerHead answer;
    // Starts at -1 so the status line's post-increment lands on 0 and header lines count from 1
    // against kMaxHeaderLines.
    int lines = -1; // the status line first
    bool ended = false;
    for (int start = 0; start < head.size() && !ended;) {
        const int end = head.indexOf('\n', start);
        // The head must end with a '\n' after its blank line; text cut off without one is refused,
        // here or by the ended check below.
        if (end < 0) return std::nullopt;
        QByteArray line = head.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        for (const char c : line) {
            // Control characters other than tab, and DEL, refuse the head; this includes a '\r' in
            // mid-line, since only one at the line's end is chopped.
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return std::nullopt;
        }
        if (lines++ < 0) {
            const std::optional<int> status = StatusOf(line);
            if (!status) return std::nullopt;
            answer.status = *status;
            continue;
        }
        ended = line.isEmpty();
        if (ended) break;
        if (lines > CTileAnswer::kMaxHeaderLines) return std::nullopt;
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        // colon <= 0 covers a line with no colon (-1) and an empty name; names with spaces or tabs
        // are also refused.
        if (colon <= 0 || name.contains(' ') || name.contains('\t')) return std::nullopt;
        if (SameText(name, "content-length")) {
            // At most 18 digits, so toLongLong cannot overflow. A repeated Content-Length must
            // agree: 512 twice passes, while 512 and 513 fail.
            bool number = value.size() <= 18 && !value.isEmpty();
            for (const char c : value)
                number = number && c >= '0' && c <= '9';
            if (!number || (answer.length && *answer.length != value.toLongLong())) return std::nullopt;
            answer.length = value.toLongLong();
        } else if (SameText(name, "transfer-encoding")) {
            // Only a single "chunked" is taken; a list such as "gzip, chunked", or a second
            // header, fails.
            if (!SameText(value, "chunked") || answer.chunked) return std::nullopt;
            answer.chunked = true;
        } else if (SameText(name, "content-encoding")) {
            // A coded body is refused, since the body is kept byte for byte as it comes.
            if (!value.isEmpty() && !SameText(value, "identity")) return std::nullopt;
        } else if (SameText(name, "content-type") && answer.type.isEmpty()) {
            answer.type = value;
        } else if (SameText(name, "location") && answer.location.isEmpty()) {
            answer.location = value;
        }
    }
    // A head with both chunked and a length leaves the body's length in doubt, so it fails.
    if (!ended || (answer.chunked && answer.length)) return std::nullopt;
    return answer;
}

CTileAnswer::Outcome CTileAnswer::Take(const QByteArray& bytes)
{
    // Once the answer is decided, later pieces are ignored.
    if (m_outcome != Outcome::Reading) return m_outcome;
    // Kept through the compactions below, so that pieces of a byte do not
    // each cost an allocation.
    if (m_buffer.capacity() < kBufferBytes) m_buffer.reserve(kBufferBytes);
    m_taken += bytes.size();
    m_work += bytes.size();
    m_buffer += bytes;
    // Use returns true while a stage made progress and more may follow from the same buffer.
    while (Use()) {
    }
    if (m_outcome != Outcome::Reading) return m_outcome;
    // What was used goes once it is half the buffer, so each byte is moved
    // at most once more however small the pieces it is used in.
    if (m_used > m_buffer.size() / 2) {
        // The bytes that remain are counted as work, because remove moves them to the front.
        m_work += m_buffer.size() - m_used;
        m_buffer.remove(0, m_used);
        m_scanned -= m_used;
        m_used = 0;
    }
    return m_outcome;
}

CTileAnswer::Outcome CTileAnswer::End()
{
    // Only a body without length or chunks ends with the connection.
    if (m_outcome != Outcome::Reading) return m_outcome;
    // m_left below 0 marks a plain body without Content-Length, which only the connection's end
    // can finish.
    if (m_stage == Stage::Body && m_left < 0) {
        Decide(Outcome::Tile);
    } else {
        Fail(m_stage == Stage::Head ? "the connection ended within the head" : "the connection ended within the body");
    }
    return m_outcome;
}

bool CTileAnswer::Use()
{
    if (m_outcome != Outcome::Reading) return false;
    switch (m_stage) {
    case Stage::Head:
        return UseHead();
    case Stage::Body:
    case Stage::ChunkData: {
        const int available = m_buffer.size() - m_used;
        if (available == 0) return false;
        // A body without a length takes all that is there; otherwise it takes at most what is
        // left. For example, with 300 left and 1000 available, 300 are kept and 700 wait for the
        // chunk's line end.
        const qint64 count = m_left < 0 ? available : std::min<qint64>(m_left, available);
        if (!Keep(count)) return false;
        if (m_left >= 0 && (m_left -= count) == 0) {
            if (m_stage == Stage::Body) {
                Decide(Outcome::Tile);
                return false;
            }
            m_stage = Stage::ChunkEnd;
        }
        return true;
    }
    case Stage::ChunkSize:
        return UseChunkSize();
    case Stage::ChunkEnd:
        return UseChunkEnd();
    case Stage::Trailer:
        return UseTrailer();
    }
    return false;
}

int CTileAnswer::LineEnd()
{
    // The search resumes where the last one stopped, so a line arriving byte by byte is scanned
    // once; with no line end, m_scanned moves to the buffer's end.
    const int from = std::max(m_used, m_scanned);
    const int end = m_buffer.indexOf('\n', from);
    m_scanned = end < 0 ? m_buffer.size() : end;
    m_work += m_scanned - from;
    return end;
}

void CTileAnswer::Used(int count)
{
    m_used += count;
    m_scanned = std::max(m_scanned, m_used);
}

bool CTileAnswer::Frame(int count)
{
    // Size lines and chunk line ends add up across the whole body, whatever the chunks' sizes.
    m_framing += count;
    if (m_framing <= kMaxFramingBytes) return true;
    Fail("chunk framing beyond " + QByteArray::number(kMaxFramingBytes) + " bytes");
    return false;
}

bool CTileAnswer::UseHead()
{
    // Searched once: only what came since, and the line end before it.
    const int from = std::max(m_used, m_scanned - 2);
    const int bare = m_buffer.indexOf("\n\n", from);
    const int full = m_buffer.indexOf("\n\r\n", from);
    // The earlier terminator wins, and end is the index just past it; "HTTP/1.1 200 OK\r\n\r\n"
    // finds "\n\r\n" at 16 and ends at 19.
    const int end = bare >= 0 && (full < 0 || bare < full) ? bare + 2 : full >= 0 ? full + 3 : -1;
    m_work += 2 * (m_buffer.size() - from);
    if (end < 0) {
        m_scanned = m_buffer.size();
        // m_headBytes carries the size of any interim heads already used, so their total is what
        // is limited.
        if (m_headBytes + m_buffer.size() - m_used > kMaxHeadBytes)
            Fail("a head longer than " + QByteArray::number(kMaxHeadBytes) + " bytes");
        return false;
    }
    const int length = end - m_used;
    m_headBytes += length;
    m_work += length;
    const std::optional<TileAnswerHead> head =
        m_headBytes <= kMaxHeadBytes ? ParseTileAnswerHead(m_buffer.mid(m_used, length)) : std::nullopt;
    Used(length);
    if (!head) {
        Fail("a head too long, malformed, of a coded body or of a body's length in doubt");
        return false;
    }
    if (head->status == 101) {
        Fail("a switch of protocols");
        return false;
    }
    // An interim answer: the answer's own head follows.
    if (head->status >= 100 && head->status < 200) return true;
    if (IsRedirect(head->status) && !head->location.isEmpty()) {
        m_location = head->location;
        Decide(Outcome::Redirect);
        return false;
    }
    if (head->status == 404) {
        Decide(Outcome::Missing);
        return false;
    }
    if (head->status != 200) {
        Fail("status " + QByteArray::number(head->status));
        return false;
    }
    if (head->length && *head->length > kMaxBodyBytes) {
        Fail("a body of " + QByteArray::number(*head->length) + " bytes");
        return false;
    }
    m_type = head->type;
    // Restarted so that the trailer gets its own kMaxHeadBytes.
    m_headBytes = 0;
    m_stage = head->chunked ? Stage::ChunkSize : Stage::Body;
    m_left = head->length.value_or(-1);
    if (m_left == 0) {
        Decide(Outcome::Tile);
        return false;
    }
    return true;
}

bool CTileAnswer::UseChunkSize()
{
    const int end = LineEnd();
    // The line's length is checked before its end arrives, so an endless size line fails early.
    if ((end < 0 ? m_buffer.size() : end) - m_used > kMaxChunkLine) {
        Fail("a chunk's size line longer than " + QByteArray::number(kMaxChunkLine) + " bytes");
        return false;
    }
    if (end < 0 || !Frame(end + 1 - m_used)) return false;
    // Read where it lies: a chunk of a byte costs no copy.
    const char* line = m_buffer.constData() + m_used;
    const int length = end - m_used;
    m_work += length;
    // Marked used before the digits are read; line still points into the buffer, which is
    // compacted only in Take, after Use returns.
    Used(length + 1);
    int digits = 0;
    qint64 size = 0;
    for (; digits < length && std::isxdigit(static_cast<unsigned char>(line[digits])) != 0; ++digits) {
        // Once size passes kMaxBodyBytes no more digits are added, so 16 digits cannot overflow,
        // and the size check below still fails.
        if (size <= kMaxBodyBytes) size = size * 16 + HexDigit(line[digits]);
    }
    // Digits, then the line end or the chunk's extensions.
    const char after = digits < length ? line[digits] : '\r';
    // "1a;ext" gives 26, while "g1" has no digit and fails; more than 16 digits also fails.
    if (digits == 0 || digits > 16 || (after != '\r' && after != ';' && after != ' ' && after != '\t')) {
        Fail("a chunk's size line that is no size");
        return false;
    }
    // Written as a subtraction so the comparison cannot overflow.
    if (size > kMaxBodyBytes - m_body.size()) {
        Fail("a body beyond " + QByteArray::number(kMaxBodyBytes) + " bytes");
        return false;
    }
    m_left = size;
    m_stage = size == 0 ? Stage::Trailer : Stage::ChunkData;
    return true;
}

bool CTileAnswer::UseChunkEnd()
{
    const int available = m_buffer.size() - m_used;
    const char first = available > 0 ? m_buffer[m_used] : '\0';
    // Takes '\n' or "\r\n"; a lone '\r' at the buffer's end waits for more bytes.
    const int length = first == '\n' ? 1 : first == '\r' && available > 1 && m_buffer[m_used + 1] == '\n' ? 2 : 0;
    if (length == 0) {
        if (available > 1 || (available == 1 && first != '\r')) Fail("a chunk without its line end");
        return false;
    }
    if (!Frame(length)) return false;
    Used(length);
    m_stage = Stage::ChunkSize;
    return true;
}

bool CTileAnswer::UseTrailer()
{
    const int end = LineEnd();
    if (m_headBytes + (end < 0 ? m_buffer.size() : end + 1) - m_used > kMaxHeadBytes) {
        Fail("a trailer longer than " + QByteArray::number(kMaxHeadBytes) + " bytes");
        return false;
    }
    if (end < 0) return false;
    const int length = end + 1 - m_used;
    m_headBytes += length;
    // A blank line ends the trailer and the answer; trailer fields are skipped unread.
    const bool blank = length == 1 || (length == 2 && m_buffer[m_used] == '\r');
    Used(length);
    if (blank) Decide(Outcome::Tile);
    // Returns true after a field line so that the next line is looked for.
    return !blank;
}

bool CTileAnswer::Keep(qint64 count)
{
    if (m_body.size() + count > kMaxBodyBytes) {
        Fail("a body beyond " + QByteArray::number(kMaxBodyBytes) + " bytes");
        return false;
    }
    // Copied out of the buffer, so the body survives later compaction and Decide's release of the
    // buffer.
    m_body.append(m_buffer.constData() + m_used, static_cast<int>(count));
    m_work += count;
    Used(static_cast<int>(count));
    return true;
}

void CTileAnswer::Fail(const QByteArray& why)
{
    m_failure = why;
    Decide(Outcome::Failed);
}

void CTileAnswer::Decide(Outcome outcome)
{
    m_outcome = outcome;
    // The buffer is freed at once; the body and type are kept only for a tile.
    m_buffer = QByteArray();
    m_used = 0;
    m_scanned = 0;
    if (outcome != Outcome::Tile) {
        m_body = QByteArray();
        m_type = QByteArray();
    }
}
