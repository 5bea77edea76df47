/*
 * Provides the off-screen presenter and the process-wide presenter slot. This presenter paints
 * nothing: Show only runs the handle's display callback with a null device context, and it keeps a
 * bounded call log. CurrentPresenter makes an off-screen presenter on first use when SetPresenter
 * has not chosen one.
 */
#include "Presenter.h"

#include <deque>

namespace {

constexpr size_t kMaxLogLines = 10000;

class COffscreenPresenter final : public CPresenter
{
public:
    void WindowChanged(int, const std::shared_ptr<CDrawHandle>&, HWND) override {}
    void Show(int, const std::shared_ptr<CDrawHandle>& draw, bool picture) override
    {
        if (picture) CallDisplayCallback(draw->Frame(), nullptr);
    }
    void Closed(int) override {}
    bool KeepsLog() const override { return true; }
    void Log(std::string line) override
    {
        std::lock_guard guard(m_lock);
        // Once 10000 lines are held, the oldest is dropped before the new one is added, so the log
        // never grows past that count.
        if (m_lines.size() == kMaxLogLines) m_lines.pop_front();
        m_lines.push_back(std::move(line));
    }
    std::vector<std::string> LogLines() const override
    {
        std::lock_guard guard(m_lock);
        return {m_lines.begin(), m_lines.end()};
    }
    void ClearLog() override
    {
        std::lock_guard guard(m_lock);
        m_lines.clear();
    }

private:
    mutable std::mutex m_lock;
    std::deque<std::string> m_lines; // guarded by m_lock; the newest last
};

std::mutex g_lock;
std::shared_ptr<CPresenter> g_presenter; // guarded by g_lock

} // namespace

std::shared_ptr<CPresenter> MakeOffscreenPresenter()
{
    return std::make_shared<COffscreenPresenter>();
}

std::shared_ptr<CPresenter> CurrentPresenter()
{
    std::lock_guard guard(g_lock);
    if (!g_presenter) g_presenter = MakeOffscreenPresenter();
    return g_presenter;
}

void SetPresenter(std::shared_ptr<CPresenter> presenter)
{
    std::lock_guard guard(g_lock);
    g_presenter = std::move(presenter);
}

void CallDisplayCallback(const DrawFrame& frame, HDC dc)
{
    if (frame.callback == nullptr || !frame.picture) return;
    const ComposedPicture& shown = *frame.picture;
    // The first size passed is the source picture's, the second the window's; the origin is always
    // 0, 0 and mirroring goes as 1 or 0.
    frame.callback(frame.channel, dc, shown.pictureWidth, shown.pictureHeight, 0, 0, shown.width,
                   shown.height, shown.mirrored ? 1 : 0, frame.user);
}
