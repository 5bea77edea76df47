/*
 * Makes a small preview picture for each recording group on a background worker and posts each one
 * to a window. MakePreviewPicture opens only a group's first channel, captures its first frame to
 * a temporary BMP, and scales that file down in place. CPreviewLoader::Start runs a job's groups
 * in order, using a group's stored picture when it has one and otherwise the maker. It tags each
 * result with the job's generations, its cell and its group index, then sends a done message. A
 * stop marks the work stale, and a picture made after that point is deleted instead of posted.
 */
#include "PreviewLoader.h"

#include "AVPlayer.h"
#include "Message.h"
#include "SystemHelpers.h"
#include "DebugOutput.h"

#include <QImage>

#include <filesystem>
#include <cstring>

namespace {

// The picture scaled down (never up) into width x height, its aspect kept,
// written back over the file.
bool ScaleDown(const std::string& path, int width, int height)
{
    QImage picture;
    // The load fails on any file that is not a readable BMP.
    if (!picture.load(QString::fromStdString(path), "BMP")) return false;
    if (width > 0 && height > 0 && (picture.width() > width || picture.height() > height))
        picture = picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The picture is always saved back as 24-bit RGB, even when it needed no scaling.
    return picture.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(path), "BMP");
}

} // namespace

std::string MakePreviewPicture(const _tagRecGroupItem& group, const char* plugin, int width, int height)
{
    // A group with no channels gives an empty path, which callers treat as no picture.
    if (group.count < 1) return {};
    // Only the first channel: one picture is shown, and a group of many
    // channels would cost as many decoders.
    CAVPlayer player;
    player.SetPluginName(plugin);
    const HWND windows[1] = {nullptr};
    // Only one channel and a null window are passed, so the frame is decoded without a window to
    // show it in.
    if (player.OpenFile(group.path, group.channel, windows, 1, 0) != 0) return {};
    player.SetDxva2Mode(0);
    player.PlayFirstFrame();
    std::string path = ReserveTempFile("preview", ".bmp");
    if (path.empty()) return {};
    OutputDebugStringA((path + "\n").c_str());
    // The file is closed before the result is checked, so the decoder is released on both paths.
    const bool captured = player.Capture(0, path.c_str(), 0);
    player.CloseFile();
    if (!captured || !ScaleDown(path, width, height)) {
        std::error_code error;
        std::filesystem::remove(path, error);
        return {};
    }
    return path;
}

CPreviewLoader::CPreviewLoader(HWND notify, UINT pictureMessage, UINT doneMessage)
    : m_notify(notify), m_pictureMessage(pictureMessage), m_doneMessage(doneMessage)
{
}

CPreviewLoader::~CPreviewLoader() = default;

void CPreviewLoader::SetMaker(PreviewMaker maker)
{
    m_maker = std::move(maker);
}

void CPreviewLoader::Start(PreviewJob job)
{
    // With no maker set, MakePreviewPicture is used.
    PreviewMaker maker = m_maker ? m_maker : PreviewMaker(MakePreviewPicture);
    m_workers.Start("preview", [job = std::move(job), maker = std::move(maker), notify = m_notify,
                                pictureMessage = m_pictureMessage,
                                doneMessage = m_doneMessage](const std::atomic<bool>& stale) {
        // The stale flag is checked before each group, so a stop ends the loop at the next group.
        for (size_t i = 0; i < job.groups.size() && !stale; ++i) {
            const _tagRecGroupItem& group = job.groups[i];
            PreviewPicture picture;
            picture.generation = job.generation;
            picture.listGeneration = job.listGeneration;
            picture.cell = static_cast<int>(i);
            picture.group = job.firstGroup + static_cast<int>(i);
            // A stored preview path is only passed on, and is never marked as made, so a stale
            // stop never deletes it.
            if (group.previewPicture[0] != '\0') {
                picture.path.assign(group.previewPicture, strnlen(group.previewPicture, MAX_PATH));
            } else {
                picture.path = maker(group, job.plugin.data(), job.width, job.height);
                picture.made = !picture.path.empty();
            }
            // A picture made for a load stopped meanwhile is not wanted.
            if (stale) {
                if (picture.made) {
                    std::error_code error;
                    std::filesystem::remove(picture.path, error);
                }
                break;
            }
            // Each picture goes to the window with the job's generation, so the window can drop
            // results from an older job.
            mfcx::PostMsgWith(notify, pictureMessage, static_cast<WPARAM>(job.generation), 0, std::move(picture));
        }
        // A stopped load sends no done message.
        if (!stale) mfcx::PostMsg(notify, doneMessage, static_cast<WPARAM>(job.generation));
    });
}

void CPreviewLoader::Stop()
{
    // This marks the running work stale through the workers' flag.
    m_workers.Stop();
}
