#include "PreviewLoader.h"

#include "AVPlayer.h"
#include "Message.h"
#include "SystemHelpers.h"
#include "DebugOutput.h"

#include <QImage>

#include <filesystem>
#include <pthread.h>

namespace {

// The picture scaled down (never up) into width x height, its aspect kept,
// written back over the file.
bool ScaleDown(const std::string& path, int width, int height)
{
    QImage picture;
    if (!picture.load(QString::fromStdString(path), "BMP")) return false;
    if (width > 0 && height > 0 && (picture.width() > width || picture.height() > height))
        picture = picture.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(path), "BMP");
}

} // namespace

std::string MakePreviewPicture(const _tagRecGroupItem& group, const char* plugin, int width, int height)
{
    if (group.count < 1) return {};
    // Only the first channel: one picture is shown, and a group of many
    // channels would cost as many decoders.
    CAVPlayer player;
    player.SetPluginName(plugin);
    const HWND windows[1] = {nullptr};
    if (player.OpenFile(group.path, group.channel, windows, 1, 0) != 0) return {};
    player.SetDxva2Mode(0);
    player.PlayFirstFrame();
    std::string path = MakeTempFileName("preview", ".bmp");
    if (path.empty()) return {};
    OutputDebugStringA((path + "\n").c_str());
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

CPreviewLoader::~CPreviewLoader()
{
    Stop();
    for (Worker& worker : m_workers) worker.thread.join();
}

void CPreviewLoader::SetMaker(PreviewMaker maker)
{
    m_maker = std::move(maker);
}

void CPreviewLoader::Start(PreviewJob job)
{
    Stop();
    JoinEnded();
    Worker worker{{}, std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false)};
    PreviewMaker maker = m_maker ? m_maker : PreviewMaker(MakePreviewPicture);
    worker.thread = std::thread([job = std::move(job), maker = std::move(maker), notify = m_notify,
                                 pictureMessage = m_pictureMessage, doneMessage = m_doneMessage,
                                 stale = worker.stale, done = worker.done] {
        pthread_setname_np(pthread_self(), "preview");
        for (size_t i = 0; i < job.groups.size() && !stale->load(); ++i) {
            const _tagRecGroupItem& group = job.groups[i];
            PreviewPicture picture;
            picture.generation = job.generation;
            picture.listGeneration = job.listGeneration;
            picture.cell = static_cast<int>(i);
            picture.group = job.firstGroup + static_cast<int>(i);
            if (group.previewPicture[0] != '\0') {
                picture.path.assign(group.previewPicture, strnlen(group.previewPicture, MAX_PATH));
            } else {
                picture.path = maker(group, job.plugin.data(), job.width, job.height);
                picture.made = !picture.path.empty();
            }
            // A picture made for a load stopped meanwhile is not wanted.
            if (stale->load()) {
                if (picture.made) {
                    std::error_code error;
                    std::filesystem::remove(picture.path, error);
                }
                break;
            }
            mfcx::PostMsgWith(notify, pictureMessage, static_cast<WPARAM>(job.generation), 0, std::move(picture));
        }
        if (!stale->load()) mfcx::PostMsg(notify, doneMessage, static_cast<WPARAM>(job.generation));
        done->store(true);
    });
    m_workers.push_back(std::move(worker));
}

void CPreviewLoader::Stop()
{
    if (!m_workers.empty()) m_workers.back().stale->store(true);
}

bool CPreviewLoader::IsLoading() const
{
    return !m_workers.empty() && !m_workers.back().stale->load() && !m_workers.back().done->load();
}

void CPreviewLoader::JoinEnded()
{
    std::erase_if(m_workers, [](Worker& worker) {
        if (!worker.done->load()) return false;
        worker.thread.join();
        return true;
    });
}
