// Renders the default theme at build time: reads the manifest of the theme's
// source folder and writes every picture it lists, drawn from the SVG
// sources, into the output folder (the program folder's Theme/).
//
//   theme_render <source folder> <output folder>
//
// Manifest lines (a line starting with '#' is a comment):
//   colour <name> #rrggbb
//       a named colour; SVG sources and layer values use it as ${name}.
//   copy <file> <output path>
//       a file copied as it is.
//   <output path> <width>x<height> [bg=<colour>] [frames=<n> delay=<1/100 s>]
//       <layer.svg>[:<key>=<value>,...] ...
//       a picture: the layers drawn in order, each SVG stretched over the
//       whole picture with its ${key} values put in (a layer's own values
//       first, then the named colours; ${width} and ${height} are the
//       picture's size, ${frame} and ${angle} count the frames of an
//       animation; ${name+n} and ${name-n} give a number moved by n). The output's extension gives its format:
//       PNG keeps transparency; JPEG and BMP are drawn over bg; GIF is an
//       animation of `frames` pictures drawn over bg, `delay` apart.
// Any fault (an unknown name, a source that does not draw, a file that
// cannot be written) fails the whole run.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Values = std::map<QString, QString>;

struct Layer
{
    QString file;
    Values values;
};

struct Picture
{
    QString output;
    QSize size;
    QString background;
    int frames = 1;
    int delay = 10;
    std::vector<Layer> layers;
};

[[noreturn]] void Fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

QString Substitute(const QString& text, const Values& own, const Values& palette, const QString& where)
{
    // ${name}, or ${name+n} / ${name-n} for a number moved by n.
    static const QRegularExpression name(QStringLiteral("\\$\\{([A-Za-z0-9_]+)([+-][0-9.]+)?\\}"));
    QString result;
    qsizetype last = 0;
    auto it = name.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString key = match.captured(1);
        QString value;
        if (const auto found = own.find(key); found != own.end()) {
            value = found->second;
        } else if (const auto colour = palette.find(key); colour != palette.end()) {
            value = colour->second;
        } else {
            Fail(where + ": no value for ${" + key + "}");
        }
        if (!match.captured(2).isEmpty()) {
            bool number = false;
            const double base = value.toDouble(&number);
            if (!number) Fail(where + ": ${" + key + "} is no number");
            value = QString::number(base + match.captured(2).toDouble());
        }
        result += text.mid(last, match.capturedStart() - last) + value;
        last = match.capturedEnd();
    }
    return result + text.mid(last);
}

// A layer value names a colour of the palette or stands as it is.
QString Resolve(const QString& value, const Values& palette)
{
    const auto colour = palette.find(value);
    return colour != palette.end() ? colour->second : value;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) Fail(path + ": cannot be read");
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        Fail(path + ": cannot be written");
}

QImage Render(const Picture& picture, const QString& source, const Values& palette, int frame)
{
    QImage image(picture.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const Layer& layer : picture.layers) {
        Values own = layer.values;
        own["width"] = QString::number(picture.size.width());
        own["height"] = QString::number(picture.size.height());
        own["frame"] = QString::number(frame);
        own["angle"] = QString::number(360.0 * frame / picture.frames);
        const QString where = picture.output + " (" + layer.file + ")";
        const QString svg = Substitute(QString::fromUtf8(ReadFile(source + "/" + layer.file)), own, palette, where);
        QSvgRenderer renderer(svg.toUtf8());
        if (!renderer.isValid()) Fail(where + ": the SVG does not draw");
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(picture.size)));
    }
    painter.end();
    if (picture.background.isEmpty()) return image;
    QImage opaque(picture.size, QImage::Format_RGB32);
    opaque.fill(QColor(picture.background));
    QPainter over(&opaque);
    over.drawImage(0, 0, image);
    return opaque;
}

// GIF: one colour table for all frames and LZW-coded frames, looping for
// ever.
class GifWriter
{
public:
    QByteArray Encode(const std::vector<QImage>& frames, int delay)
    {
        // The 256 most used colours; any other pixel takes the nearest of
        // them (the frames are blends of a few colours, so little is lost).
        std::map<QRgb, int> uses;
        for (const QImage& frame : frames)
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x) ++uses[frame.pixel(x, y) | 0xFF000000u];
        std::vector<std::pair<int, QRgb>> byUse;
        for (const auto& [colour, count] : uses) byUse.emplace_back(-count, colour);
        std::sort(byUse.begin(), byUse.end());
        std::vector<QRgb> table;
        for (size_t i = 0; i < byUse.size() && i < 256; ++i) table.push_back(byUse[i].second);
        std::map<QRgb, int> index;
        for (const auto& [colour, count] : uses) index[colour] = Nearest(table, colour);
        while (table.size() < 256) table.push_back(0xFF000000u);

        const int width = frames.front().width();
        const int height = frames.front().height();
        m_out = "GIF89a";
        Word(width);
        Word(height);
        m_out += static_cast<char>(0xF7); // global table of 256 entries
        m_out += '\0';
        m_out += '\0';
        for (const QRgb c : table) {
            m_out += static_cast<char>(qRed(c));
            m_out += static_cast<char>(qGreen(c));
            m_out += static_cast<char>(qBlue(c));
        }
        m_out += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
        for (const QImage& frame : frames) {
            m_out += QByteArray("\x21\xF9\x04\x04", 4); // do not dispose
            Word(delay);
            m_out += QByteArray("\x00\x00", 2);
            m_out += '\x2C';
            Word(0);
            Word(0);
            Word(width);
            Word(height);
            m_out += '\0';
            std::vector<int> pixels;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) pixels.push_back(index.at(frame.pixel(x, y) | 0xFF000000u));
            Lzw(pixels);
        }
        m_out += '\x3B';
        return m_out;
    }

private:
    static int Nearest(const std::vector<QRgb>& table, QRgb colour)
    {
        int best = 0;
        int bestDistance = INT_MAX;
        for (size_t i = 0; i < table.size(); ++i) {
            const int dr = qRed(table[i]) - qRed(colour);
            const int dg = qGreen(table[i]) - qGreen(colour);
            const int db = qBlue(table[i]) - qBlue(colour);
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<int>(i);
            }
        }
        return best;
    }

    void Word(int value)
    {
        m_out += static_cast<char>(value & 0xFF);
        m_out += static_cast<char>((value >> 8) & 0xFF);
    }

    // Variable-length LZW as GIF decoders read it: the code size grows after
    // a code is written once the next free code no longer fits, and the
    // table starts again when it is full.
    void Lzw(const std::vector<int>& pixels)
    {
        constexpr int kMinCodeSize = 8;
        constexpr int kLastCode = 4095;
        const int clear = 1 << kMinCodeSize;
        const int end = clear + 1;
        m_out += static_cast<char>(kMinCodeSize);
        std::map<std::pair<int, int>, int> codes;
        int next = end + 1;
        int codeSize = kMinCodeSize + 1;
        QByteArray data;
        unsigned bits = 0;
        int bitCount = 0;
        const auto output = [&](int code) {
            bits |= static_cast<unsigned>(code) << bitCount;
            bitCount += codeSize;
            while (bitCount >= 8) {
                data += static_cast<char>(bits & 0xFF);
                bits >>= 8;
                bitCount -= 8;
            }
            if (next >= (1 << codeSize) && codeSize < 12) ++codeSize;
        };
        output(clear);
        int prefix = pixels.front();
        for (size_t i = 1; i < pixels.size(); ++i) {
            const int pixel = pixels[i];
            const auto found = codes.find({prefix, pixel});
            if (found != codes.end()) {
                prefix = found->second;
                continue;
            }
            output(prefix);
            if (next >= kLastCode) {
                output(clear);
                codes.clear();
                next = end + 1;
                codeSize = kMinCodeSize + 1;
            } else {
                codes[{prefix, pixel}] = next++;
            }
            prefix = pixel;
        }
        output(prefix);
        output(end);
        if (bitCount > 0) data += static_cast<char>(bits & 0xFF);
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            m_out += static_cast<char>(block.size());
            m_out += block;
        }
        m_out += '\0';
    }

    QByteArray m_out;
};

void Write(const Picture& picture, const QString& source, const QString& output, const Values& palette)
{
    const QString path = output + "/" + picture.output;
    const QString format = QFileInfo(picture.output).suffix().toLower();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if ((format == "jpg" || format == "bmp" || format == "gif") && picture.background.isEmpty())
        Fail(picture.output + ": an opaque format needs bg=");
    if (format == "gif") {
        std::vector<QImage> frames;
        for (int frame = 0; frame < picture.frames; ++frame) frames.push_back(Render(picture, source, palette, frame));
        WriteFile(path, GifWriter().Encode(frames, picture.delay));
        return;
    }
    const QImage image = Render(picture, source, palette, 0);
    const bool saved = format == "png"   ? image.save(path, "PNG")
                       : format == "jpg" ? image.save(path, "JPG", 97)
                       : format == "bmp" ? image.save(path, "BMP")
                                         : false;
    if (!saved) Fail(picture.output + ": cannot be written as " + format);
}

Picture ParsePicture(const QStringList& words, const Values& palette)
{
    Picture picture;
    picture.output = words[0];
    const QStringList size = words[1].split('x');
    if (size.size() != 2) Fail(words[0] + ": size expected as <width>x<height>");
    picture.size = QSize(size[0].toInt(), size[1].toInt());
    if (picture.size.isEmpty()) Fail(words[0] + ": empty size");
    for (const QString& word : words.mid(2)) {
        if (word.contains(".svg")) {
            Layer layer;
            const qsizetype colon = word.indexOf(':');
            layer.file = word.left(colon);
            if (colon >= 0) {
                for (const QString& pair : word.mid(colon + 1).split(',', Qt::SkipEmptyParts)) {
                    const qsizetype equals = pair.indexOf('=');
                    if (equals <= 0) Fail(words[0] + ": layer value without '=': " + pair);
                    layer.values[pair.left(equals)] = Resolve(pair.mid(equals + 1), palette);
                }
            }
            picture.layers.push_back(layer);
        } else if (word.startsWith("bg=")) {
            picture.background = Resolve(word.mid(3), palette);
        } else if (word.startsWith("frames=")) {
            picture.frames = word.mid(7).toInt();
        } else if (word.startsWith("delay=")) {
            picture.delay = word.mid(6).toInt();
        } else {
            Fail(words[0] + ": unknown word " + word);
        }
    }
    if (picture.layers.empty() || picture.frames < 1) Fail(words[0] + ": nothing to draw");
    return picture;
}

void Run(const QString& source, const QString& output)
{
    Values palette;
    QTextStream manifest(ReadFile(source + "/theme.txt"));
    while (!manifest.atEnd()) {
        const QString line = manifest.readLine();
        if (line.trimmed().startsWith('#')) continue;
        const QStringList words = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        if (words[0] == "colour") {
            if (words.size() != 3 || !QColor::isValidColor(words[2])) Fail("bad colour line: " + line);
            palette[words[1]] = words[2];
        } else if (words[0] == "copy") {
            if (words.size() != 3) Fail("bad copy line: " + line);
            WriteFile(output + "/" + words[2], ReadFile(source + "/" + words[1]));
        } else if (words.size() >= 3) {
            Write(ParsePicture(words, palette), source, output, palette);
        } else {
            Fail("bad line: " + line);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: theme_render <source folder> <output folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        Run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "theme_render: %s\n", fault.what());
        return 1;
    }
    return 0;
}
