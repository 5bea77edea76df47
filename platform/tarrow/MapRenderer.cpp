#include "MapRenderer.h"

#include <marble/FileManager.h>
#include <marble/GeoPainter.h>
#include <marble/HttpDownloadManager.h>
#include <marble/MarbleMap.h>
#include <marble/MarbleModel.h>
#include <marble/PluginManager.h>
#include <marble/RenderPlugin.h>

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <set>
#include <vector>

namespace {

constexpr int kLoadPollMs = 100;
// Drawn where the map has nothing yet (its colour of land).
const QColor kBlank(0xf0, 0xee, 0xe6);

void SetUpMap(Marble::MarbleMap& map, const QString& theme, bool decorated)
{
    map.setProjection(Marble::Mercator);
    map.setMapThemeId(theme);
    map.setMapQualityForViewContext(Marble::HighQuality, Marble::Still);
    // Only the scale is drawn over the map; the other decorations would
    // offer controls that the window does not have.
    for (Marble::RenderPlugin* plugin : map.renderPlugins()) {
        const bool shown = decorated && plugin->nameId() == QLatin1String("scalebar");
        plugin->setEnabled(shown);
        plugin->setVisible(shown);
    }
}

// Marble loads every plug-in it finds and makes each render plug-in anew
// for every map, and some of them make widgets as they are made (the
// overview map its pictures of the planets), which must be made and
// destroyed on the user-interface thread alone. A map loads only what it
// uses: the scale and the readers of the offline data. User-interface
// thread, before the first map thread starts.
void LoadOnlyThePluginsUsed()
{
    static const bool listed = [] {
        for (const char* plugin : {"MapScaleFloatItem", "CachePlugin", "KmlPlugin", "Pn2Plugin", "PntPlugin"})
            Marble::PluginManager::whitelistPlugin(QString::fromLatin1(plugin));
        return true;
    }();
    (void)listed;
}

// A draw takes at most a tenth of a core: after one that took t of the map
// thread's time, the next waits until 9 t have passed. The map thread and
// Marble's loading threads run at the program's priority, so that the
// map's data (read once, about 1.5 s of a core) comes and an end waits for
// it no longer than for any other thread of the program; the drawing, which
// goes on as long as the map shows, keeps to this share. At the lowest
// priority (nice 19) a core that two threads kept busy left the map a
// hundredth: its data took minutes to load, and an end waited as long.
constexpr int kDrawShare = 10;

std::chrono::nanoseconds ThreadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The map threads still running. Never destroyed: a thread that ends
// after the program's statics went still finds it.
struct RunningThreads
{
    std::mutex lock;
    std::set<QThread*> threads; // guarded by lock
};

RunningThreads& Running()
{
    static auto* running = new RunningThreads;
    return *running;
}

// Set once the program's end has begun (see LeaveLoadedDataAtEnd).
std::atomic<bool> g_ending{false};

// Marble's models of offline data that maps freed at the program's end left
// loaded. Never destroyed: they stay reachable to the process's end.
struct LeftModels
{
    std::mutex lock;
    std::vector<std::unique_ptr<Marble::MarbleModel>> models; // guarded by lock
};

LeftModels& Left()
{
    static auto* left = new LeftModels;
    return *left;
}

} // namespace

// The reports' way to the window's thread, closed when the renderer goes.
struct CMapRenderer::Outbox
{
    std::mutex lock;
    QObject* receiver = nullptr; // guarded by lock; null once closed
    Reports reports;             // read on the receiver's thread only

    bool Closed()
    {
        std::lock_guard guard(lock);
        return receiver == nullptr;
    }

    // Runs the report on the receiver's thread, unless the renderer went
    // before it runs.
    void Post(std::function<void(const Reports&)> report, const std::shared_ptr<Outbox>& self)
    {
        std::lock_guard guard(lock);
        if (receiver == nullptr) return;
        QMetaObject::invokeMethod(
            receiver,
            [self, report = std::move(report)] {
                if (self->receiver != nullptr) report(self->reports);
            },
            Qt::QueuedConnection);
    }
};

// Marble's models and maps, made on the map thread by Start and used and
// deleted there.
class CMapRenderer::Side final : public QObject
{
public:
    explicit Side(std::shared_ptr<Outbox> outbox) : m_outbox(std::move(outbox)) {}

    void Start(const Setup& setup)
    {
        m_online = setup.online;
        m_maps = std::make_unique<Maps>();
        if (!setup.atlasTheme.isEmpty()) {
            m_maps->atlasModel = std::make_unique<Marble::MarbleModel>();
            m_maps->atlas = std::make_unique<Marble::MarbleMap>(m_maps->atlasModel.get());
        }
        // Only the street map downloads (tiles while browsed, through
        // Marble's cache); everything else comes from the installed data.
        m_maps->model->setWorkOffline(!setup.online);
        SetUpMap(m_maps->map, setup.theme, true);
        connect(&m_maps->map, &Marble::MarbleMap::repaintNeeded, this, [this] { PostDraw(); });
        if (m_maps->atlas) {
            m_maps->atlasModel->setWorkOffline(true);
            SetUpMap(*m_maps->atlas, setup.atlasTheme, false);
            connect(m_maps->atlas.get(), &Marble::MarbleMap::repaintNeeded, this, [this] { PostDraw(); });
        }
        if (setup.online) WatchDownloads();
        connect(&m_maps->loadTimer, &QTimer::timeout, this, [this] { CheckLoaded(); });
        m_maps->loadTimer.start(kLoadPollMs);
    }

    void Show(const View& view)
    {
        if (view == m_view) return;
        m_view = view;
        PostDraw();
    }

    // The renderer went. At the program's end, the models of offline data
    // that finished loading stay as they are: freeing the data object by
    // object costs seconds of a starved core, and the process ends anyway.
    // The maps drawn from them, a model still loading (its loading threads
    // and parses must end) and a model downloading tiles are freed with the
    // side.
    void LeaveLoadedData()
    {
        if (!m_loaded || !g_ending) return;
        std::lock_guard guard(Left().lock);
        if (!m_online) Left().models.push_back(std::move(m_maps->model));
        if (m_maps->atlasModel) Left().models.push_back(std::move(m_maps->atlasModel));
    }

private:
    struct Maps
    {
        // Declared in this order so that the maps go before the models.
        std::unique_ptr<Marble::MarbleModel> model = std::make_unique<Marble::MarbleModel>();
        std::unique_ptr<Marble::MarbleModel> atlasModel;
        Marble::MarbleMap map{model.get()};
        std::unique_ptr<Marble::MarbleMap> atlas;
        QTimer loadTimer;
    };

    // One drawing for the views and repaints asked for meanwhile.
    void PostDraw()
    {
        // Marble asks for a repaint while it paints, which would draw on
        // and on: the picture being drawn is that repaint.
        if (m_drawing) return;
        if (std::exchange(m_drawPosted, true)) return;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_nextDraw.remainingTimeAsDuration());
        QTimer::singleShot(wait, this, [this] {
            m_drawPosted = false;
            Draw();
        });
    }

    void Draw()
    {
        if (m_view.size.isEmpty() || m_view.radius <= 0 || m_outbox->Closed()) return;
        Frame frame{QImage(m_view.size, QImage::Format_RGB32), m_view};
        frame.image.fill(kBlank);
        const std::chrono::nanoseconds started = ThreadTime();
        m_drawing = true;
        {
            Marble::MarbleMap& top = m_maps->map;
            for (Marble::MarbleMap* map : {m_maps->atlas.get(), &top}) {
                if (map == nullptr) continue;
                map->setSize(m_view.size);
                map->setRadius(m_view.radius);
                map->centerOn(m_view.longitude, m_view.latitude);
            }
            Marble::GeoPainter painter(&frame.image, top.viewport(), top.mapQuality());
            if (m_maps->atlas) m_maps->atlas->paint(painter, frame.image.rect());
            top.paint(painter, frame.image.rect());
        }
        m_drawing = false;
        m_nextDraw.setRemainingTime((ThreadTime() - started) * (kDrawShare - 1));
        m_outbox->Post([frame](const Reports& reports) { reports.drawn(frame); }, m_outbox);
    }

    void CheckLoaded()
    {
        if (m_maps->model->fileManager()->pendingFiles() > 0) return;
        if (m_maps->atlasModel && m_maps->atlasModel->fileManager()->pendingFiles() > 0) return;
        m_maps->loadTimer.stop();
        m_loaded = true;
        // The picture of the loaded data reaches the window before the word.
        Draw();
        m_outbox->Post([](const Reports& reports) { reports.loaded(); }, m_outbox);
    }

    void WatchDownloads()
    {
        // A tile asked for and not delivered once the downloads have
        // stopped means the service cannot be reached.
        Marble::HttpDownloadManager* downloads = m_maps->model->downloadManager();
        connect(downloads, &Marble::HttpDownloadManager::jobAdded, this, [this] { ++m_tilesAsked; });
        // Marble reports a tile as data, as a file, or both: counted once by id.
        connect(downloads,
                qOverload<const QString&, const QString&>(&Marble::HttpDownloadManager::downloadComplete),
                this, [this](const QString&, const QString& id) { m_tilesReceived.insert(id); });
        connect(downloads,
                qOverload<const QByteArray&, const QString&>(&Marble::HttpDownloadManager::downloadComplete),
                this, [this](const QByteArray&, const QString& id) { m_tilesReceived.insert(id); });
        // A finished download leaves the queue before it is reported:
        // counted once the reports are through.
        connect(downloads, &Marble::HttpDownloadManager::progressChanged, this,
                [this](int active, int queued) {
                    if (active != 0 || queued != 0) return;
                    QTimer::singleShot(0, this, [this] {
                        if (m_tilesReceived.size() < m_tilesAsked)
                            m_outbox->Post([](const Reports& reports) { reports.tilesMissing(); }, m_outbox);
                    });
                });
    }

    std::shared_ptr<Outbox> m_outbox;
    std::unique_ptr<Maps> m_maps;
    bool m_online = false;
    bool m_loaded = false;
    View m_view;
    bool m_drawPosted = false;
    QDeadlineTimer m_nextDraw; // the earliest the next draw keeps to the map's share
    bool m_drawing = false;
    int m_tilesAsked = 0;
    QSet<QString> m_tilesReceived; // ids of the tiles delivered
};

CMapRenderer::CMapRenderer(const Setup& setup, QObject* receiver, Reports reports)
    : m_thread(new QThread), m_outbox(std::make_shared<Outbox>())
{
    LoadOnlyThePluginsUsed();
    m_outbox->receiver = receiver;
    m_outbox->reports = std::move(reports);
    m_side = new Side(m_outbox);
    m_thread->setObjectName(QStringLiteral("map"));
    {
        std::lock_guard guard(Running().lock);
        Running().threads.insert(m_thread);
    }
    QObject::connect(
        m_thread, &QThread::finished, m_thread,
        [thread = m_thread] {
            std::lock_guard guard(Running().lock);
            Running().threads.erase(thread);
        },
        Qt::DirectConnection);
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_side->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(m_side, [side = m_side, setup] { side->Start(setup); });
}

CMapRenderer::~CMapRenderer()
{
    {
        std::lock_guard guard(m_outbox->lock);
        m_outbox->receiver = nullptr;
    }
    // Freeing Marble's models waits for their loading threads: the map
    // thread does it and ends.
    QMetaObject::invokeMethod(m_side, [side = m_side] {
        side->LeaveLoadedData();
        delete side;
        QThread::currentThread()->quit();
    });
}

void CMapRenderer::Show(const View& view)
{
    QMetaObject::invokeMethod(m_side, [side = m_side, view] { side->Show(view); });
}

void CMapRenderer::LeaveLoadedDataAtEnd()
{
    g_ending = true;
}

int CMapRenderer::ModelsLeftAtEnd()
{
    std::lock_guard guard(Left().lock);
    return static_cast<int>(Left().models.size());
}

bool CMapRenderer::WaitForEnds(int milliseconds)
{
    std::set<QThread*> running;
    {
        std::lock_guard guard(Running().lock);
        running = Running().threads;
    }
    // The threads are deleted later on this thread: each is there to wait for.
    const QDeadlineTimer deadline(milliseconds);
    bool ended = true;
    for (QThread* thread : running)
        ended = thread->wait(deadline) && ended;
    // Marble parses its files in the global pool, and a loader stops
    // waiting for a parse after a while: on a starved machine the parse
    // outlives the map that asked for it.
    const qint64 left = deadline.remainingTime();
    const int poolWait =
        left < 0 ? -1 : static_cast<int>(std::min<qint64>(left, std::numeric_limits<int>::max()));
    return QThreadPool::globalInstance()->waitForDone(poolWait) && ended;
}
