/*
 * Reads one or more recordings and turns them into frames for the MP4 writer: either source 0's
 * frames are passed on as they are, or (m_merge) every source's decoded pictures are laid into one
 * grid, encoded as H.264 and written. Open or OpenSequence first sets up m_sources, the reference
 * source that paces reading, and for a grid the composed and encoded buffers. SetRange then seeks
 * and aligns the sources. Step is called repeatedly; each call reads the sources in step with the
 * reference, writes to the output, updates position and progress, and returns 0 once everything is
 * read. Close resets the state so a new Open can start from scratch.
 */
#include "SrcData.h"

#include "ADEC.h"
#include "CoreLog.h"
#include "RecordingMath.h"
#include "RecWriterMp4.h"
#include "VDEC.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Black in video-range YUV: luma 16, chroma 128.
constexpr uint8_t kBlackY = 16;
constexpr uint8_t kBlackUV = 128;
// One day in ms; WriteComposed treats a longer gap as a clock jump, not as pictures to repeat.
constexpr int64_t kDayMs = int64_t{24} * 60 * 60 * 1000;
// One second in µs; a picture further than this behind the latest composed one is left out.
constexpr int64_t kBehindUs = 1000000;

// Cells for `count` sources, e.g. 2 → 1x2, 5 → 2 rows of 3, 9 → 3 rows of 3; anything above 12
// gets a 4x4 grid.
void GridFor(int count, int* rows, int* columns)
{
    if (count <= 2) {
        *rows = 1;
        *columns = count;
    } else if (count <= 6) {
        *rows = 2;
        *columns = (count + 1) / 2;
    } else if (count <= 12) {
        *rows = 3;
        *columns = (count + 2) / 3;
    } else {
        *rows = 4;
        *columns = 4;
    }
}

} // namespace

// The manager is handed to every CSrcFile that OpenSource makes.
CSrcData::CSrcData(CAVFileMgr* manager) : m_manager(manager) {}

CSrcData::~CSrcData()
{
    Close();
}

// Empties the sources, buffers, encoder, sequence list and passwords, and clears the composed-pts
// tracking, so that a later Open starts fresh.
void CSrcData::Close()
{
    m_sources.clear();
    m_opened.clear();
    m_composed.clear();
    m_encoded.clear();
    m_encoder.Close();
    m_sequenceFiles.clear();
    m_nextFile = 0;
    m_passwords.clear();
    m_passwordCount = 0;
    m_sequence = 0;
    m_merge = 0;
    m_lastComposedPts.reset();
    m_latestComposedPts.reset();
    m_leftOut = 0;
    m_leftoverMs = 0;
}

// m_main is clamped to the sources present; in a sequence only one source is open.
const CSrcFile* CSrcData::GetMain() const
{
    if (m_sources.empty()) return nullptr;
    return m_sources[static_cast<size_t>(std::clamp<int>(m_main, 0, static_cast<int>(m_sources.size()) - 1))].get();
}

// Keeps what every later OpenSource needs: the plugin name cut at MAX_PATH - 1 characters,
// passwords copied with their count clamped to 0..kMaxPasswords, and the frame hook.
void CSrcData::KeepOpenArguments(const char* plugin, const char* passwords, int passwordCount, SrcFrameHook hook,
                                  void* user)
{
    m_plugin.reset();
    if (plugin != nullptr) m_plugin.emplace(plugin, strnlen(plugin, MAX_PATH - 1));
    m_passwordCount = passwords != nullptr ? std::clamp(passwordCount, 0, kMaxPasswords) : 0;
    // The buffer always holds at least one zeroed entry, so data() has something to point at even
    // when the count is 0.
    m_passwords.assign(static_cast<size_t>(std::max(m_passwordCount, 1)) * kPasswordBytes, 0);
    if (m_passwordCount > 0)
        std::memcpy(m_passwords.data(), passwords, static_cast<size_t>(m_passwordCount) * kPasswordBytes);
    m_hook = hook;
    m_hookUser = user;
}

// On failure the source is reset and the source's own error code is returned; on success the info
// hook is attached.
int CSrcData::OpenSource(const char* file, int channel, int decode, std::unique_ptr<CSrcFile>& source)
{
    source = std::make_unique<CSrcFile>(m_manager);
    const int result = source->Open(m_plugin ? m_plugin->c_str() : nullptr, file, channel, decode, m_passwords.data(),
                                    m_passwordCount, m_decodeThreads);
    if (result != 0) {
        source.reset();
        return result;
    }
    source->SetInfoHook(m_hook, m_hookUser);
    return 0;
}

int CSrcData::Open(const char* plugin, const char (*files)[MAX_PATH], const int* channels, int count, int merge,
                   int mainIndex, const char* passwords, int passwordCount, SrcFrameHook hook, void* user,
                   int* widths, int* heights)
{
    Close();
    // Fails with 1 for no files, no channels, or a count outside 1..kMaxSources.
    if (files == nullptr || channels == nullptr || count < 1 || count > kMaxSources) return 1;
    KeepOpenArguments(plugin, passwords, passwordCount, hook, user);
    // A grid only when there is more than one source and merge was asked for; otherwise a copy of
    // source 0.
    m_merge = count > 1 && merge != 0 ? 1 : 0;
    // The sources share the cores between their decoders.
    m_decodeThreads = DecodeThreadsFor(count);

    int highestRate = 0;
    int fastest = 0;
    m_reference = 0;
    for (int i = 0; i < count; ++i) {
        char file[MAX_PATH] = {};
        // A copy of at most MAX_PATH - 1 bytes, so the zeroed last byte always ends the string.
        std::memcpy(file, files[i], MAX_PATH - 1);
        std::unique_ptr<CSrcFile> source;
        int result = OpenSource(file, channels[i], m_merge, source);
        // MPEG-4 Visual cannot be copied into an MP4 of H.264 or H.265: it
        // is decoded and encoded again.
        if (result == 0 && count == 1 && source->GetVideoCodec() == VIDEO_CODEC_MPEG4) {
            // A lone MPEG-4 source is reopened decoding, and the output switches to a one-cell
            // grid that is encoded again.
            m_merge = 1;
            result = OpenSource(file, channels[i], 1, source);
        }
        if (result != 0) {
            Close();
            return result;
        }
        if (widths != nullptr) widths[i] = source->GetWidth();
        if (heights != nullptr) heights[i] = source->GetHeight();
        // The reference's pictures pace the grid: a channel without pictures
        // is it only while no other has pictures.
        if (i > 0 && source->HasPictures()) {
            const CSrcFile& current = *m_sources[static_cast<size_t>(m_reference)];
            if (!current.HasPictures() || source->GetBeginPts() < current.GetBeginPts()) m_reference = i;
        }
        if (source->HasPictures() && source->GetFrameRate() > highestRate) {
            highestRate = source->GetFrameRate();
            fastest = i;
        }
        m_sources.push_back(std::move(source));
    }
    if (!HoldsSomething()) {
        Close();
        return 1;
    }
    // A faster source takes over as reference, e.g. an earlier source at 25 fps gives way to one
    // at 30 fps, so that no pictures are lost to a slower pace.
    if (m_sources[static_cast<size_t>(m_reference)]->GetFrameRate() < highestRate) m_reference = fastest;
    const CSrcFile& reference = *m_sources[static_cast<size_t>(m_reference)];
    // The group's start and end follow the reference; position is measured from m_groupStart.
    m_groupStart = reference.GetBeginPts();
    m_groupEnd = reference.GetEndPts();

    // The most common picture size; on equal counts the larger.
    std::map<std::pair<int, int>, int> sizes;
    for (const auto& source : m_sources) ++sizes[{source->GetWidth(), source->GetHeight()}];
    std::pair<int, int> chosen{m_sources[0]->GetWidth(), m_sources[0]->GetHeight()};
    if (sizes.size() > 1) {
        int best = 0;
        // The map runs in ascending size order and `>=` keeps the last best, so on a tie the
        // larger size wins, e.g. two at 1280x720 and two at 1920x1080 give 1920x1080.
        for (const auto& [size, number] : sizes) {
            if (number >= best) {
                best = number;
                chosen = size;
            }
        }
    }
    m_cellWidth = chosen.first;
    m_cellHeight = chosen.second;
    // Only a grid scales; a copy keeps the source's own size.
    for (const auto& source : m_sources) {
        if (m_merge != 0 && (source->GetWidth() != m_cellWidth || source->GetHeight() != m_cellHeight))
            source->AttachScaler(m_cellWidth, m_cellHeight);
    }

    m_main = std::clamp(mainIndex, 0, count - 1);
    // Only the main source gets the frame hook.
    m_sources[static_cast<size_t>(m_main)]->SetFrameHook(hook, user, false);
    for (int i = 0; i < count; ++i) {
        const CSrcFile& source = *m_sources[static_cast<size_t>(i)];
        // A copy is of source 0 alone, a grid's sound of the main source.
        if (m_merge == 0 && i > 0) break;
        // One record per source written: its path, its grid channel counted from 1 (0 in a copy),
        // whether its pictures are left undecoded, whether its sound is heard, and its audio
        // codec; LeftOutTracks reads these.
        m_opened.push_back({std::string(files[i], strnlen(files[i], MAX_PATH - 1)),
                            m_merge != 0 ? channels[i] + 1 : 0, source.PicturesNotDecoded(),
                            m_merge == 0 || i == m_main, source.GetAudioCodec()});
    }
    GridFor(count, &m_rows, &m_columns);
    if (m_merge == 0) return 0;
    // E.g. five 704x576 sources fill 3 columns by 2 rows: a 2112x1152 picture with 6 tiles.
    if (SetUpOutput(m_columns * m_cellWidth, m_rows * m_cellHeight, m_rows * m_columns) != 0) {
        Close();
        return 1;
    }
    return 0;
}

// Lists the tracks that the output lacks, as channel and reason, without duplicates; sound is
// reported on channel 0.
std::vector<CConvertEnd::LeftOutTrack> CSrcData::LeftOutTracks(const std::vector<ReadProblem>& heard) const
{
    // The reason the track's reader gave, else the bare code.
    const auto told = [&](const std::string& path, ReasonCode code) {
        return std::find_if(heard.begin(), heard.end(), [&](const ReadProblem& p) {
            return p.kind == ReadProblemKind::NotDecoded && p.path == path && p.reason.code == code;
        });
    };
    const auto reason = [&](const std::string& path, ReasonCode code) {
        const auto problem = told(path, code);
        // Prefers the reason the reader gave for this path and code, which may carry more than the
        // bare code.
        return problem != heard.end() ? problem->reason : ReadReason{code};
    };
    std::vector<CConvertEnd::LeftOutTrack> leftOut;
    const auto add = [&](int channel, const ReadReason& why) {
        const bool known = std::any_of(leftOut.begin(), leftOut.end(), [&](const CConvertEnd::LeftOutTrack& t) {
            return t.channel == channel && t.reason == why;
        });
        if (!known) leftOut.push_back({channel, why});
    };
    for (const Opened& source : m_opened) {
        if (source.picturesNotDecoded) add(source.channel, reason(source.path, ReasonCode::VideoNotDecoded));
        if (source.soundHeard && source.audioCodec != AUDIO_CODEC_NONE && !IsDecodedAudioCodec(source.audioCodec))
            add(0, reason(source.path, ReasonCode::SoundNotDecoded));
        // Sound tracks beyond the one played, and video tracks beyond the
        // one shown, where the reader told of them.
        if (const auto others = told(source.path, ReasonCode::OtherSoundTracks);
            source.soundHeard && others != heard.end())
            add(0, others->reason);
        if (const auto others = told(source.path, ReasonCode::OtherVideoTracks); others != heard.end())
            add(source.channel, others->reason);
    }
    return leftOut;
}

// Open fails when this is false: a grid needs at least one source with pictures, and a copy needs
// source 0's pictures or sound that can be decoded.
bool CSrcData::HoldsSomething() const
{
    // A grid needs pictures; a copy is of source 0's pictures and sound.
    if (m_merge != 0)
        return std::any_of(m_sources.begin(), m_sources.end(), [](const auto& s) { return s->HasPictures(); });
    return m_sources[0]->HasPictures() || IsDecodedAudioCodec(m_sources[0]->GetAudioCodec());
}

int CSrcData::SetUpOutput(int width, int height, int tiles)
{
    m_gridWidth = width;
    m_gridHeight = height;
    // The grid size is kept even when the check fails; each side must lie between 2 and four times
    // the decoder's largest side.
    if (width < 2 || height < 2 || width > 4 * CVDEC::kMaxPictureSide || height > 4 * CVDEC::kMaxPictureSide)
        return 1;
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Black, also where no source draws (empty cells, before a first picture).
    m_composed.assign(luma * 3 / 2, kBlackUV);
    std::fill_n(m_composed.begin(), luma, kBlackY);
    m_encoded.assign(luma * 2, 0);
    // The encoder signals failure by returning 0.
    if (m_encoder.Open(width, height, tiles) == 0) {
        GetCoreLog(1)->WriteStrInfoEx(1, "CSrcData::SetUpOutput the H.264 encoder cannot open %dx%d", width, height);
        return 1;
    }
    return 0;
}

// Each file is first opened once without decoding to collect its record, the first file's begin
// and cell size, and the last file's end; these probes are then dropped, and NextFile opens the
// first file for real.
int CSrcData::OpenSequence(const char* plugin, const char (*files)[MAX_PATH], int channel, int count, int merge,
                           const char* passwords, int passwordCount, SrcFrameHook hook, void* user)
{
    Close();
    if (files == nullptr || count < 1) return 1;
    KeepOpenArguments(plugin, passwords, passwordCount, hook, user);
    m_merge = merge != 0 ? 1 : 0;
    m_sequenceChannel = channel;
    for (int i = 0; i < count; ++i) {
        const std::string file(files[i], strnlen(files[i], MAX_PATH - 1));
        std::unique_ptr<CSrcFile> probe;
        const int result = OpenSource(file.c_str(), channel, 0, probe);
        if (result != 0) {
            Close();
            return result;
        }
        m_opened.push_back({file, 0, probe->PicturesNotDecoded(), true, probe->GetAudioCodec()});
        if (i == 0) {
            m_groupStart = probe->GetBeginPts();
            m_cellWidth = probe->GetWidth();
            m_cellHeight = probe->GetHeight();
        }
        m_groupEnd = probe->GetEndPts();
        m_sequenceFiles.push_back(file);
    }
    m_sequence = 1;
    m_fileCount = count;
    m_filesOpened = 0;
    m_rangeEnd = 0;
    m_rows = m_columns = 1;
    if (NextFile() == 0 || (m_merge != 0 && SetUpOutput(m_cellWidth, m_cellHeight, 1) != 0)) {
        Close();
        return 1;
    }
    return 0;
}

// Opens the next file in the list that opens, skipping those that fail; it returns 1 when one is
// open, and 0 when the list is used up.
int CSrcData::NextFile()
{
    while (m_nextFile < m_sequenceFiles.size()) {
        const std::string& file = m_sequenceFiles[m_nextFile++];
        m_sources.clear();
        std::unique_ptr<CSrcFile> source;
        if (OpenSource(file.c_str(), m_sequenceChannel, m_merge, source) != 0) continue;
        source->SetFrameHook(m_hook, m_hookUser, false);
        // A file of another size is scaled to the first one's cell.
        if (m_merge != 0 && (source->GetWidth() != m_cellWidth || source->GetHeight() != m_cellHeight))
            source->AttachScaler(m_cellWidth, m_cellHeight);
        // The range end applies only to the last file, after it has been set by SetRange.
        if (m_nextFile == m_sequenceFiles.size() && m_rangeEnd > 0) source->SetEnd(m_rangeEnd);
        m_sources.push_back(std::move(source));
        m_reference = 0;
        m_main = 0;
        ++m_filesOpened;
        return 1;
    }
    return 0;
}

// The reference seeks to startMs; the others align to the reference's begin plus startMs. In a
// sequence of several files, the end is set by NextFile on the last file instead.
void CSrcData::SetRange(int startMs, int endMs)
{
    if (m_sources.empty()) return;
    m_rangeStart = startMs;
    m_rangeEnd = endMs;
    CSrcFile& reference = *m_sources[static_cast<size_t>(m_reference)];
    reference.SeekStart(startMs);
    if (m_sequence == 0 || m_fileCount == 1) reference.SetEnd(endMs);
    const int64_t target = reference.GetBeginPts() + int64_t{startMs} * 1000;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        if (static_cast<int>(i) != m_reference) m_sources[i]->AlignTo(target);
    }
}

int64_t CSrcData::GetStartPts() const
{
    if (m_sources.empty()) return m_groupStart;
    const CSrcFile& reference = *m_sources[static_cast<size_t>(m_reference)];
    // The range start on the reference's clock, moved earlier to the key picture a seek lands on
    // when that comes first.
    const int64_t range = PtsShift(reference.GetBeginPts(), int64_t{m_rangeStart} * 1000);
    const std::optional<int64_t> key = reference.GetSeekPicturePts();
    return key ? std::min(range, *key) : range;
}

// The reference advances one step; every other source that has not ended reads up to the
// reference's pts, which keeps the cells in time with each other.
void CSrcData::ReadSources()
{
    CSrcFile& reference = *m_sources[static_cast<size_t>(m_reference)];
    reference.ReadStep(0);
    const int64_t referencePts = reference.GetCurrentPts();
    for (size_t i = 0; i < m_sources.size(); ++i) {
        if (static_cast<int>(i) != m_reference && !m_sources[i]->IsEnd()) m_sources[i]->ReadUntil(referencePts);
    }
}

void CSrcData::ComposeGrid()
{
    const size_t luma = static_cast<size_t>(m_gridWidth) * m_gridHeight;
    uint8_t* y = m_composed.data();
    uint8_t* u = y + luma;
    // V follows U, which is a quarter of luma in size.
    uint8_t* v = u + luma / 4;
    const int uvStride = m_gridWidth / 2;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        const int row = static_cast<int>(i) / m_columns;
        const int column = static_cast<int>(i) % m_columns;
        // E.g. 704x576 cells in a 2112-wide grid: source 4 sits in row 1, column 1, so yAt =
        // 576*2112 + 704 = 1,217,216 and uvAt = 288*1056 + 352 = 304,480.
        const size_t yAt = static_cast<size_t>(row) * m_cellHeight * m_gridWidth + static_cast<size_t>(column) * m_cellWidth;
        const size_t uvAt =
            static_cast<size_t>(row) * (m_cellHeight / 2) * uvStride + static_cast<size_t>(column) * (m_cellWidth / 2);
        m_sources[i]->CopyTo(y + yAt, m_gridWidth, u + uvAt, v + uvAt, uvStride, m_cellWidth, m_cellHeight);
    }
}

void CSrcData::WriteComposed(CRecWriterMp4& output)
{
    // Only a new picture of the reference is written; a recording's clock
    // may start at 0.
    CSrcFile& reference = *m_sources[static_cast<size_t>(m_reference)];
    if (!reference.TakeNewPicture()) return;
    const int64_t referencePts = reference.GetCurrentPts();
    // The same pts twice writes one picture; an empty optional never compares equal, so the first
    // picture always passes.
    if (referencePts == m_lastComposedPts) return;
    // A picture more than a second behind the latest composed comes from
    // data out of its place: the file cannot show it at its time.
    if (m_latestComposedPts && referencePts < PtsShift(*m_latestComposedPts, -kBehindUs)) {
        ++m_leftOut;
        return;
    }
    // m_latestComposedPts only moves forward, so a run of late pictures stays measured against the
    // latest one.
    m_latestComposedPts = std::max(m_latestComposedPts.value_or(referencePts), referencePts);
    int64_t copies = 1;
    // Repeats the picture to fill a gap at m_frameInterval ms, carrying the remainder: with 40 ms,
    // an elapsed 130 ms gives 3 copies and 10 ms left over. A sequence always writes one copy.
    if (m_frameInterval > 0 && m_lastComposedPts && m_sequence == 0) {
        const int64_t elapsed = PtsDifference(referencePts, *m_lastComposedPts) / 1000 + m_leftoverMs;
        copies = elapsed / m_frameInterval;
        m_leftoverMs = elapsed % m_frameInterval;
        // A gap longer than a day is a clock that jumped, not pictures to repeat.
        if (copies < 1 || elapsed > kDayMs) {
            copies = 1;
            m_leftoverMs = 0;
        }
    }
    ComposeGrid();
    for (int64_t k = 0; k < copies; ++k) {
        // Copies keep the frame interval between them and end at the
        // reference's pts, so each has its own time.
        const int64_t pts = referencePts - (copies - 1 - k) * m_frameInterval * 1000;
        int key = 0;
        int length = 0;
        m_encoder.Encode(m_composed.data(), m_encoded.data(), static_cast<int>(m_encoded.size()), &key, &length);
        // When the encoder gives no bytes, nothing is written for that copy.
        if (length <= 0) continue;
        output.Write(m_encoded.data(), length, key != 0 ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO, pts);
        GetCoreLog(1)->WriteStrInfoEx(2, "Mp4 WriteFrame u64Pts:%lld", static_cast<long long>(pts));
    }
    m_lastComposedPts = referencePts;
}

int CSrcData::Progress(int64_t position) const
{
    if (m_sequence != 0) {
        const CSrcFile& reference = *m_sources[static_cast<size_t>(m_reference)];
        // Each file's duration stands in for every file, e.g. 4 files with the second half done:
        // 50/4 = 12 plus 100/4 = 25, giving 37.
        const int64_t durationUs = int64_t{std::max(reference.GetDurationMs(), 1)} * 1000 * m_fileCount;
        const int64_t done = std::clamp<int64_t>(PtsDifference(reference.GetCurrentPts(), reference.GetBeginPts()), 0,
                                                 durationUs);
        return static_cast<int>(std::min<int64_t>(done * 100 / durationUs + (m_filesOpened - 1) * 100 / m_fileCount, 99));
    }
    // -1 (no progress known) without a range; otherwise the position in ms within the range,
    // capped at 99 until Step reports 100.
    if (m_rangeEnd <= m_rangeStart) return -1;
    const int64_t percent = (position - m_rangeStart) * 100 / (m_rangeEnd - m_rangeStart);
    return static_cast<int>(std::clamp<int64_t>(percent, 0, 99));
}

int CSrcData::Step(CRecWriterMp4& output, int* position, int* progress)
{
    // Without sources there is nothing to read: done.
    if (m_sources.empty()) {
        *progress = 100;
        return 0;
    }
    ReadSources();
    CSrcFile& reference = *m_sources[static_cast<size_t>(m_reference)];
    if (m_merge != 0) {
        WriteComposed(output);
    } else {
        const uint8_t* data = nullptr;
        int length = 0;
        int type = 0;
        int64_t pts = 0;
        // A copy passes on the last frame that source 0 read, with its own type and pts.
        if (m_sources[0]->GetLastFrame(&data, &length, &type, &pts)) output.Write(data, length, type, pts);
    }
    const int64_t current = reference.GetCurrentPts();
    // Position is ms since the group's start; a current pts of 0 leaves it as it was.
    if (current != 0)
        *position = static_cast<int>(std::clamp<int64_t>(PtsDifference(current, m_groupStart) / 1000, 0, INT32_MAX));
    const int percent = Progress(*position);
    if (percent >= 0) *progress = percent;
    if (!reference.IsEnd()) return 1;
    if (m_sequence != 0) {
        // The next file's clock starts anew, so the previous file's pts must not drop or repeat
        // its pictures.
        m_lastComposedPts.reset();
        m_latestComposedPts.reset();
        if (NextFile() != 0) {
            // The finished files' share: the new file starts there.
            *progress = (m_filesOpened - 1) * 100 / m_fileCount;
            return 1;
        }
    }
    *progress = 100;
    return 0;
}
