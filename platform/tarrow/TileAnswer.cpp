#include "TileAnswer.h"

#include <algorithm>
#include <cctype>

namespace {

// A chunk's size line, its extensions included.
constexpr int kMaxChunkLine = 1024;

bool SameText(const QByteArray& text, const char* other)
{
    return text.compare(other, Qt::CaseInsensitive) == 0;
}

bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "HTTP/1.x 200 Reason": the status; nothing for any other line.
std::optional<int> StatusOf(const QByteArray& line)
{
    const auto digit = [&](int i) { return line[i] >= '0' && line[i] <= '9'; };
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
    int lines = -1; // the status line first
    bool ended = false;
    for (int start = 0; start < head.size() && !ended;) {
        const int end = head.indexOf('\n', start);
        if (end < 0) return std::nullopt;
        QByteArray line = head.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        for (const char c : line) {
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
        if (colon <= 0 || name.contains(' ') || name.contains('\t')) return std::nullopt;
        if (SameText(name, "content-length")) {
            bool number = value.size() <= 18 && !value.isEmpty();
            for (const char c : value)
                number = number && c >= '0' && c <= '9';
            if (!number || (answer.length && *answer.length != value.toLongLong())) return std::nullopt;
            answer.length = value.toLongLong();
        } else if (SameText(name, "transfer-encoding")) {
            if (!SameText(value, "chunked") || answer.chunked) return std::nullopt;
            answer.chunked = true;
        } else if (SameText(name, "content-encoding")) {
            if (!value.isEmpty() && !SameText(value, "identity")) return std::nullopt;
        } else if (SameText(name, "content-type") && answer.type.isEmpty()) {
            answer.type = value;
        } else if (SameText(name, "location") && answer.location.isEmpty()) {
            answer.location = value;
        }
    }
    if (!ended || (answer.chunked && answer.length)) return std::nullopt;
    return answer;
}

CTileAnswer::Outcome CTileAnswer::Take(const QByteArray& bytes)
{
    if (m_outcome != Outcome::Reading) return m_outcome;
    m_buffer += bytes;
    while (Use()) {
    }
    return m_outcome;
}

CTileAnswer::Outcome CTileAnswer::End()
{
    // Only a body without length or chunks ends with the connection.
    if (m_outcome == Outcome::Reading)
        Decide(m_stage == Stage::Body && m_left < 0 ? Outcome::Tile : Outcome::Failed);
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
        if (m_buffer.isEmpty()) return false;
        const qint64 count = m_left < 0 ? m_buffer.size() : std::min<qint64>(m_left, m_buffer.size());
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
        if (m_buffer.startsWith("\r\n") || m_buffer.startsWith('\n')) {
            m_buffer.remove(0, m_buffer[0] == '\r' ? 2 : 1);
            m_stage = Stage::ChunkSize;
            return true;
        }
        if (!m_buffer.isEmpty() && m_buffer != "\r") Decide(Outcome::Failed);
        return false;
    case Stage::Trailer:
        return UseTrailer();
    }
    return false;
}

bool CTileAnswer::UseHead()
{
    // Searched once: only what came since, and the line end before it.
    const int from = std::max(0, m_scanned - 2);
    const int bare = m_buffer.indexOf("\n\n", from);
    const int full = m_buffer.indexOf("\n\r\n", from);
    const int end = bare >= 0 && (full < 0 || bare < full) ? bare + 2 : full >= 0 ? full + 3 : -1;
    if (end < 0) {
        m_scanned = m_buffer.size();
        if (m_headBytes + m_buffer.size() > kMaxHeadBytes) Decide(Outcome::Failed);
        return false;
    }
    m_headBytes += end;
    m_scanned = 0;
    const std::optional<TileAnswerHead> head =
        m_headBytes <= kMaxHeadBytes ? ParseTileAnswerHead(m_buffer.left(end)) : std::nullopt;
    m_buffer.remove(0, end);
    if (!head || head->status == 101) {
        Decide(Outcome::Failed);
        return false;
    }
    // An interim answer: the answer's own head follows.
    if (head->status >= 100 && head->status < 200) return true;
    if (IsRedirect(head->status) && !head->location.isEmpty()) {
        m_location = head->location;
        Decide(Outcome::Redirect);
        return false;
    }
    if (head->status != 200 || (head->length && *head->length > kMaxBodyBytes)) {
        Decide(head->status == 404 ? Outcome::Missing : Outcome::Failed);
        return false;
    }
    m_type = head->type;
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
    const int end = m_buffer.indexOf('\n');
    if ((end < 0 ? m_buffer.size() : end) > kMaxChunkLine) {
        Decide(Outcome::Failed);
        return false;
    }
    if (end < 0) return false;
    const QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    int digits = 0;
    while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits])) != 0)
        ++digits;
    bool number = false;
    const qint64 size = digits <= 16 ? line.left(digits).toLongLong(&number, 16) : 0;
    // Digits, then the line end or the chunk's extensions.
    const char after = digits < line.size() ? line[digits] : '\r';
    if (!number || size < 0 || size > kMaxBodyBytes - m_body.size() ||
        (after != '\r' && after != ';' && after != ' ' && after != '\t')) {
        Decide(Outcome::Failed);
        return false;
    }
    m_left = size;
    m_stage = size == 0 ? Stage::Trailer : Stage::ChunkData;
    return true;
}

bool CTileAnswer::UseTrailer()
{
    const int end = m_buffer.indexOf('\n');
    if (m_headBytes + (end < 0 ? m_buffer.size() : end + 1) > kMaxHeadBytes) {
        Decide(Outcome::Failed);
        return false;
    }
    if (end < 0) return false;
    m_headBytes += end + 1;
    const bool blank = end == 0 || (end == 1 && m_buffer[0] == '\r');
    m_buffer.remove(0, end + 1);
    if (blank) Decide(Outcome::Tile);
    return !blank;
}

bool CTileAnswer::Keep(qint64 count)
{
    if (m_body.size() + count > kMaxBodyBytes) {
        Decide(Outcome::Failed);
        return false;
    }
    m_body += m_buffer.left(static_cast<int>(count));
    m_buffer.remove(0, static_cast<int>(count));
    return true;
}

void CTileAnswer::Decide(Outcome outcome)
{
    m_outcome = outcome;
    m_buffer = QByteArray();
    if (outcome != Outcome::Tile) {
        m_body = QByteArray();
        m_type = QByteArray();
    }
}
