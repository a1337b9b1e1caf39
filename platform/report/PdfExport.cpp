#include "report/PdfExport.h"

#include "report/ReportEngine.h"
#include "report/ReportErrors.h"
#include "report/ScratchFile.h"
#include "report/SharedLayer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <malloc.h>
#include <zlib.h>

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

namespace report {

namespace {

// The finishing pass reads the file QPdfWriter wrote object by object through its
// cross-reference table and writes each object out at once, so that memory stays flat
// however many pages the run has (a whole-document PDF library keeps every object).

[[noreturn]] void malformed(const QString &what)
{
    throw ReportError(QStringLiteral("Nieprawidłowa struktura pliku PDF: %1").arg(what));
}

// Opens deflated streams. One inflater and one output buffer serve the whole file, so that
// a long run does not set up and tear down zlib's state and buffers for every page.
class Inflater {
public:
    Inflater()
    {
        if (inflateInit(&z_) != Z_OK)
            throw ReportError(QStringLiteral("Nie można przygotować dekompresji PDF"));
    }
    ~Inflater() { inflateEnd(&z_); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // The inflated data; throws std::runtime_error when the stream is damaged.
    QByteArray run(const QByteArray &data)
    {
        inflateReset(&z_);
        if (out_.size() < 4 * data.size() + 4096)
            out_.resize(4 * data.size() + 4096);
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        z_.avail_in = uInt(data.size());
        qsizetype done = 0;
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef *>(out_.data() + done);
            z_.avail_out = uInt(out_.size() - done);
            const int rc = ::inflate(&z_, Z_NO_FLUSH);
            done = out_.size() - qsizetype(z_.avail_out);
            if (rc == Z_STREAM_END)
                break;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                throw std::runtime_error("inflate");
            if (z_.avail_out == 0)
                out_.resize(out_.size() * 2);
            else if (z_.avail_in == 0)
                break; // a stream without its end marker: take what it holds
            else
                throw std::runtime_error("inflate");
        }
        return QByteArray(out_.constData(), done);
    }

private:
    z_stream z_{};
    QByteArray out_;
};

QByteArray textString(const QString &text)
{
    QByteArray out = "<FEFF";
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

// While a long export runs, every page sets up and frees the same few hundred kilobytes
// (QPdfWriter compresses each page with a fresh zlib state). With the allocator's default
// thresholds that memory goes back to the system after every page and is fetched again,
// zeroed, for the next one. For the length of the export the heap keeps what it has; at the
// end it is trimmed back once.
class HeapForLongRun {
public:
    HeapForLongRun()
    {
        mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    }
    ~HeapForLongRun()
    {
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        malloc_trim(0);
    }
    HeapForLongRun(const HeapForLongRun &) = delete;
    HeapForLongRun &operator=(const HeapForLongRun &) = delete;
};

class Finisher {
public:
    // Reads in (open for reading) and writes out (open for writing, empty); shownName
    // names the file in messages.
    Finisher(QFile &in, QFile &out, const QString &shownName, const PdfExportSettings &settings, const LayerPlan *plan)
        : in_(in), out_(out), shown_(shownName), settings_(settings), plan_(plan)
    {
    }

    void run()
    {
        readXref();
        // Soft masks of pictures stay lossless.
        std::vector<PageObjects> pages;
        for (const auto &[offset, number] : order_) {
            if (number == info_)
                continue;
            const QByteArray head = read(offset, qMin<qint64>(4096, spanEnd(offset) - offset));
            static const QRegularExpression smask(QStringLiteral("/SMask\\s+(\\d+)\\s+0\\s+R"));
            const QString text = QString::fromLatin1(head);
            const auto m = smask.match(text);
            if (m.hasMatch())
                masks_.insert(m.captured(1).toInt());
            if (plan_)
                notePage(number, text, pages);
        }
        if (plan_)
            planLayers(pages);
        write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        std::vector<qint64> newOffsets(size_t(size_), -1);
        for (const auto &[offset, number] : order_) {
            newOffsets[size_t(number)] = written_;
            if (number == info_)
                writeInfo(number);
            else if (dropped_.count(number))
                newOffsets[size_t(number)] = -1;
            else if (number == pagesRoot_ && plan_)
                writePages(number, offset);
            else if (xobjects_.count(number))
                writeResources(number, offset);
            else
                copyObject(number, offset);
        }
        const qint64 xref = written_;
        QByteArray table = "xref\n0 " + QByteArray::number(size_) + "\n0000000000 65535 f \n";
        for (int i = 1; i < size_; ++i) {
            if (newOffsets[size_t(i)] < 0)
                table += "0000000000 65535 f \n";
            else
                table += QByteArray::number(newOffsets[size_t(i)]).rightJustified(10, '0') + " 00000 n \n";
        }
        write(table);
        write("trailer\n<<\n/Size " + QByteArray::number(size_) + "\n/Info " + QByteArray::number(info_)
              + " 0 R\n/Root " + QByteArray::number(root_) + " 0 R\n>>\nstartxref\n" + QByteArray::number(xref)
              + "\n%%EOF\n");
        if (!out_.flush())
            throw ReportError(
                QStringLiteral("Nie można zapisać pliku \u201e%1\u201d: %2").arg(shown_, out_.errorString()));
    }

private:
    QByteArray read(qint64 offset, qint64 size)
    {
        if (size < 0 || !in_.seek(offset))
            malformed(QStringLiteral("odwołanie poza plik"));
        const QByteArray data = in_.read(size);
        if (data.size() != size)
            malformed(QStringLiteral("plik jest niepełny"));
        return data;
    }

    void write(const QByteArray &data)
    {
        if (out_.write(data) != data.size())
            throw ReportError(
                QStringLiteral("Nie można zapisać pliku \u201e%1\u201d: %2").arg(shown_, out_.errorString()));
        written_ += data.size();
    }

    qint64 spanEnd(qint64 offset) const
    {
        const auto it = order_.upper_bound(offset);
        return it == order_.end() ? xrefOffset_ : it->first;
    }

    void readXref()
    {
        const qint64 size = in_.size();
        const QByteArray tail = read(qMax<qint64>(0, size - 1024), qMin<qint64>(1024, size));
        const qsizetype at = tail.lastIndexOf("startxref");
        if (at < 0)
            malformed(QStringLiteral("brak startxref"));
        bool ok = false;
        xrefOffset_ = tail.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        if (!ok || xrefOffset_ <= 0 || xrefOffset_ >= size)
            malformed(QStringLiteral("zły startxref"));
        const QByteArray xref = read(xrefOffset_, size - xrefOffset_);
        static const QRegularExpression header(QStringLiteral("^xref\\s+0\\s+(\\d+)\\s+"));
        const auto h = header.match(QString::fromLatin1(xref.left(64)));
        if (!h.hasMatch())
            malformed(QStringLiteral("brak tablicy xref"));
        size_ = h.captured(1).toInt();
        qsizetype pos = h.capturedEnd();
        for (int i = 0; i < size_; ++i, pos += 20) {
            const QByteArray entry = xref.mid(pos, 20);
            if (entry.size() < 18)
                malformed(QStringLiteral("niepełna tablica xref"));
            if (entry.at(17) == 'n' && i > 0) {
                const qint64 offset = entry.left(10).toLongLong(&ok);
                if (!ok || offset <= 0 || offset >= xrefOffset_)
                    malformed(QStringLiteral("zła pozycja obiektu %1").arg(i));
                order_[offset] = i;
                offsets_[i] = offset;
            }
        }
        const QString trailer = QString::fromLatin1(xref.mid(pos));
        static const QRegularExpression info(QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R"));
        static const QRegularExpression root(QStringLiteral("/Root\\s+(\\d+)\\s+0\\s+R"));
        const auto mi = info.match(trailer), mr = root.match(trailer);
        if (!mr.hasMatch())
            malformed(QStringLiteral("brak /Root"));
        root_ = mr.captured(1).toInt();
        info_ = mi.hasMatch() ? mi.captured(1).toInt() : 0;
        if (!info_) { // no Info dictionary yet: add one as a new object
            info_ = size_++;
            order_[xrefOffset_] = info_;
        }
    }

    void writeInfo(int number)
    {
        const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss"));
        write(QByteArray::number(number) + " 0 obj\n<<\n/Title " + textString(settings_.title)
              + "\n/Author " + textString(settings_.author) + "\n/Subject " + textString(settings_.subject)
              + "\n/Creator " + textString(settings_.creator) + "\n/Producer " + textString(settings_.creator)
              + "\n/CreationDate (D:" + now.toLatin1() + "Z)\n>>\nendobj\n");
    }

    struct PageObjects {
        int page = 0, contents = 0, resources = 0, annots = 0;
        QByteArray mediaBox;
    };

    // Page objects in the order QPdfWriter wrote them, which is the order of the pages.
    void notePage(int number, const QString &head, std::vector<PageObjects> &pages)
    {
        static const QRegularExpression page(
            QStringLiteral("^\\s*\\d+\\s+0\\s+obj\\s*<<\\s*/Type\\s*/Page(?![A-Za-z])"));
        static const QRegularExpression pagesRe(
            QStringLiteral("^\\s*\\d+\\s+0\\s+obj\\s*<<\\s*/Type\\s*/Pages(?![A-Za-z])"));
        static const QRegularExpression contents(QStringLiteral("/Contents\\s+(\\d+)\\s+0\\s+R"));
        static const QRegularExpression resources(QStringLiteral("/Resources\\s+(\\d+)\\s+0\\s+R"));
        static const QRegularExpression annots(QStringLiteral("/Annots\\s+(\\d+)\\s+0\\s+R"));
        static const QRegularExpression media(QStringLiteral("/MediaBox\\s*\\[([^\\]]*)\\]"));
        if (pagesRe.match(head).hasMatch()) {
            pagesRoot_ = number;
            return;
        }
        if (!page.match(head).hasMatch())
            return;
        PageObjects p;
        p.page = number;
        p.contents = contents.match(head).captured(1).toInt();
        p.resources = resources.match(head).captured(1).toInt();
        p.annots = annots.match(head).captured(1).toInt();
        p.mediaBox = media.match(head).captured(1).simplified().toLatin1();
        if (!p.contents || !p.resources)
            malformed(QStringLiteral("strona bez treści lub zasobów (obiekt %1)").arg(number));
        contents_.insert(p.contents);
        pages.push_back(p);
    }

    // The layer pages become form objects (their content streams keep their numbers) and
    // leave the page tree; every other page draws the layers it places first.
    void planLayers(const std::vector<PageObjects> &pages)
    {
        if (pages.size() != plan_->pages.size() || !pagesRoot_)
            malformed(QStringLiteral("liczba stron nie zgadza się z planem warstw"));
        std::vector<int> forms(size_t(plan_->layers), 0);
        for (size_t i = 0; i < pages.size(); ++i) {
            const DevicePage &d = plan_->pages[i];
            if (d.layer < 0)
                continue;
            if (d.layer >= plan_->layers)
                malformed(QStringLiteral("zły numer warstwy"));
            const PageObjects &p = pages[i];
            forms[size_t(d.layer)] = p.contents;
            dropped_.insert(p.page);
            if (p.annots)
                dropped_.insert(p.annots);
            const QList<QByteArray> box = p.mediaBox.split(' ');
            const double w = box.value(2).toDouble(), h = box.value(3).toDouble();
            Form form;
            form.resources = p.resources;
            form.bbox = QByteArray::number(-w) + ' ' + QByteArray::number(-h) + ' ' + QByteArray::number(2 * w) + ' '
                        + QByteArray::number(2 * h);
            forms_[p.contents] = form;
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            const DevicePage &d = plan_->pages[i];
            if (d.layer >= 0 || d.placements.empty())
                continue;
            QByteArray prefix, names;
            std::set<int> used;
            for (const LayerPlacement &l : d.placements) {
                if (l.layer < 0 || l.layer >= plan_->layers || !forms[size_t(l.layer)])
                    malformed(QStringLiteral("warstwa użyta przed narysowaniem"));
                prefix += "q 1 0 0 1 " + QByteArray::number(l.offset.x(), 'f', 4) + ' '
                          + QByteArray::number(l.offset.y(), 'f', 4) + " cm /Layer" + QByteArray::number(l.layer)
                          + " Do Q\n";
                if (used.insert(l.layer).second)
                    names += "/Layer" + QByteArray::number(l.layer) + ' ' + QByteArray::number(forms[size_t(l.layer)])
                             + " 0 R\n";
            }
            prefixes_[pages[i].contents] = prefix;
            xobjects_[pages[i].resources] = names;
        }
    }

    // The page tree without the layer pages.
    void writePages(int number, qint64 offset)
    {
        QByteArray text = read(offset, spanEnd(offset) - offset);
        const qsizetype kids = text.indexOf("/Kids");
        const qsizetype open = text.indexOf('[', kids);
        const qsizetype close = text.indexOf(']', open);
        if (kids < 0 || open < 0 || close < 0)
            malformed(QStringLiteral("drzewo stron bez /Kids"));
        QByteArray list = "[\n";
        int count = 0;
        static const QRegularExpression ref(QStringLiteral("(\\d+)\\s+0\\s+R"));
        auto it = ref.globalMatch(QString::fromLatin1(text.mid(open + 1, close - open - 1)));
        while (it.hasNext()) {
            const int kid = it.next().captured(1).toInt();
            if (dropped_.count(kid))
                continue;
            list += QByteArray::number(kid) + " 0 R\n";
            ++count;
        }
        list += ']';
        text.replace(open, close - open + 1, list);
        static const QRegularExpression countRe(QStringLiteral("/Count\\s+\\d+"));
        QString out = QString::fromLatin1(text);
        out.replace(countRe, QStringLiteral("/Count %1").arg(count));
        write(out.toLatin1());
    }

    // A page's resources with the layers it places.
    void writeResources(int number, qint64 offset)
    {
        QByteArray text = read(offset, spanEnd(offset) - offset);
        const qsizetype at = text.indexOf("/XObject <<");
        if (at < 0)
            malformed(QStringLiteral("zasoby strony bez /XObject (obiekt %1)").arg(number));
        text.insert(at + 11, "\n" + xobjects_[number]);
        write(text);
    }

    struct Widths {
        bool known = false;
        int standard = 0;
        std::map<int, int> glyphs; // glyph -> width, 1/1000 of the font size
    };

    // The glyph widths of a font QPdfWriter embedded (a Type0 font over a CID font).
    const Widths &fontWidths(int font)
    {
        auto [it, added] = widths_.try_emplace(font);
        if (!added)
            return it->second;
        Widths &w = it->second;
        const auto object = [this](int number) -> QByteArray {
            const auto at = offsets_.find(number);
            if (at == offsets_.end())
                return {};
            return read(at->second, qMin<qint64>(1 << 20, spanEnd(at->second) - at->second));
        };
        static const QRegularExpression descendant(QStringLiteral("/DescendantFonts\\s*\\[\\s*(\\d+)\\s+0\\s+R"));
        const auto d = descendant.match(QString::fromLatin1(object(font)));
        if (!d.hasMatch())
            return w;
        const QByteArray cid = object(d.captured(1).toInt());
        static const QRegularExpression dw(QStringLiteral("/DW\\s+(\\d+)"));
        const auto dm = dw.match(QString::fromLatin1(cid));
        w.standard = dm.hasMatch() ? dm.captured(1).toInt() : 1000;
        const qsizetype at = cid.indexOf("/W");
        const qsizetype open = at < 0 ? -1 : cid.indexOf('[', at);
        if (open < 0)
            return w;
        // Entries: "first [w w ...]" or "first last w".
        QList<QByteArray> tokens;
        int depth = 0;
        QByteArray token;
        qsizetype i = open + 1;
        for (; i < cid.size(); ++i) {
            const char c = cid[i];
            if (c == '[' || c == ']' || c == ' ' || c == '\n' || c == '\r') {
                if (!token.isEmpty())
                    tokens << token;
                token.clear();
                if (c == '[') {
                    ++depth;
                    tokens << "[";
                } else if (c == ']') {
                    if (depth-- == 0)
                        break;
                    tokens << "]";
                }
            } else {
                token += c;
            }
        }
        for (qsizetype t = 0; t < tokens.size();) {
            const int first = tokens[t].toInt();
            if (t + 1 < tokens.size() && tokens[t + 1] == "[") {
                int g = first;
                for (t += 2; t < tokens.size() && tokens[t] != "]"; ++t)
                    w.glyphs[g++] = tokens[t].toInt();
                ++t;
            } else if (t + 2 < tokens.size()) {
                for (int g = first, last = tokens[t + 1].toInt(); g <= last && g - first < 65536; ++g)
                    w.glyphs[g] = tokens[t + 2].toInt();
                t += 3;
            } else {
                break;
            }
        }
        w.known = i < cid.size();
        return w;
    }

    // QPdfWriter places every glyph with its own "x y Td <glyph> Tj". Glyphs on one
    // baseline become one TJ array whose numbers keep each glyph exactly where it was.
    QByteArray textRuns(const QByteArray &data)
    {
        if (!data.contains(" Td <"))
            return data;
        QByteArray out;
        out.reserve(data.size());
        const QList<QByteArray> lines = data.split('\n');
        static const QRegularExpression fontLine(QStringLiteral("^/F(\\d+)\\s+([0-9.]+)\\s+Tf\\b"));
        static const QRegularExpression glyphLine(QStringLiteral("^(-?[0-9.]+) (-?[0-9.]+) Td <([0-9A-Fa-f]{4})> Tj$"));
        const Widths *widths = nullptr;
        double size = 0;
        // The run being gathered: where its line starts, glyphs and the pen after them.
        bool inRun = false;
        bool inText = false;
        double lineX = 0, lineY = 0; // the line start the original Td's are relative to
        double runY = 0, penX = 0;   // baseline of the run, where its last glyph was put
        int lastWidth = 0;
        QByteArray run;
        double emittedX = 0, emittedY = 0; // the line start as the output set it
        auto flush = [&] {
            if (inRun)
                out += run + "] TJ\n";
            inRun = false;
        };
        for (qsizetype li = 0; li < lines.size(); ++li) {
            const QByteArray &line = lines[li];
            if (line == "BT") {
                flush();
                widths = nullptr;
                inText = true;
                lineX = lineY = emittedX = emittedY = 0;
            } else if (line.startsWith("/F")) {
                const auto f = fontLine.match(QString::fromLatin1(line));
                if (f.hasMatch()) {
                    const Widths &w = fontWidths(f.captured(1).toInt());
                    widths = w.known ? &w : nullptr;
                    size = f.captured(2).toDouble();
                }
            } else if (widths && size > 0 && line.endsWith(" Tj")) {
                const auto g = glyphLine.match(QString::fromLatin1(line));
                if (g.hasMatch()) {
                    lineX += g.captured(1).toDouble();
                    lineY += g.captured(2).toDouble();
                    const int glyph = g.captured(3).toInt(nullptr, 16);
                    if (inRun && std::abs(lineY - runY) < 1e-9) {
                        const double k = lastWidth - (lineX - penX) * 1000 / size;
                        if (std::abs(k) >= 0.0005)
                            run += QByteArray::number(k, 'f', 3) + ' ';
                        run += '<' + g.captured(3).toLatin1() + '>';
                    } else {
                        flush();
                        out += QByteArray::number(lineX - emittedX, 'f', 5) + ' '
                               + QByteArray::number(lineY - emittedY, 'f', 5) + " Td\n[<" + g.captured(3).toLatin1()
                               + '>';
                        run.clear();
                        emittedX = lineX;
                        emittedY = lineY;
                        runY = lineY;
                        inRun = true;
                    }
                    penX = lineX;
                    const auto w = widths->glyphs.find(glyph);
                    lastWidth = w == widths->glyphs.end() ? widths->standard : w->second;
                    continue;
                }
            }
            flush();
            // Anything else starts from the line start the original had reached.
            if (line == "ET") {
                inText = false;
                widths = nullptr;
            } else if (inText && (lineX != emittedX || lineY != emittedY)) {
                out += QByteArray::number(lineX - emittedX, 'f', 5) + ' ' + QByteArray::number(lineY - emittedY, 'f', 5)
                       + " Td\n";
                emittedX = lineX;
                emittedY = lineY;
            }
            out += line;
            if (li + 1 < lines.size())
                out += '\n';
        }
        flush();
        return out;
    }

    qint64 indirectInteger(int number)
    {
        const auto it = offsets_.find(number);
        if (it == offsets_.end())
            malformed(QStringLiteral("brak obiektu %1").arg(number));
        const QByteArray text = read(it->second, qMin<qint64>(256, spanEnd(it->second) - it->second));
        static const QRegularExpression re(QStringLiteral("^\\s*\\d+\\s+0\\s+obj\\s+(\\d+)"));
        const auto m = re.match(QString::fromLatin1(text));
        if (!m.hasMatch())
            malformed(QStringLiteral("obiekt %1 nie jest liczbą").arg(number));
        return m.captured(1).toLongLong();
    }

    void copyObject(int number, qint64 offset)
    {
        const qint64 end = spanEnd(offset);
        const QByteArray head = read(offset, qMin<qint64>(65536, end - offset));
        static const QRegularExpression streamStart(QStringLiteral(">>\\s*stream\\r?\\n"));
        const auto sm = streamStart.match(QString::fromLatin1(head));
        if (!sm.hasMatch() || head.left(sm.capturedStart()).contains("endobj")) {
            write(read(offset, end - offset)); // no stream: copied as it stands
            return;
        }
        static const QRegularExpression objHeader(QStringLiteral("^\\s*\\d+\\s+0\\s+obj\\s*"));
        const QString headText = QString::fromLatin1(head.left(sm.capturedStart() + 2));
        const auto oh = objHeader.match(headText);
        if (!oh.hasMatch())
            malformed(QStringLiteral("zły nagłówek obiektu %1").arg(number));
        QString dict = headText.mid(oh.capturedEnd());
        static const QRegularExpression lengthRe(QStringLiteral("/Length(?![0-9A-Za-z])\\s+(\\d+)(\\s+0\\s+R)?"));
        const auto lm = lengthRe.match(dict);
        if (!lm.hasMatch())
            malformed(QStringLiteral("strumień bez długości (obiekt %1)").arg(number));
        const qint64 length = lm.captured(2).isEmpty() ? lm.captured(1).toLongLong() : indirectInteger(lm.captured(1).toInt());
        const qint64 dataStart = offset + sm.capturedEnd();
        if (dataStart + length > end)
            malformed(QStringLiteral("strumień dłuższy niż obiekt %1").arg(number));
        QByteArray data = read(dataStart, length);

        static const QRegularExpression flate(QStringLiteral("/Filter\\s*/FlateDecode(?![0-9A-Za-z])"));
        static const QRegularExpression dct(QStringLiteral("/Filter\\s*/DCTDecode(?![0-9A-Za-z])"));
        static const QRegularExpression parms(QStringLiteral("/DecodeParms\\s*<<[^>]*>>"));
        const bool isFlate = flate.match(dict).hasMatch();
        const bool isJpeg = dct.match(dict).hasMatch();
        const bool isImage = dict.contains(QRegularExpression(QStringLiteral("/Subtype\\s*/Image(?![0-9A-Za-z])")));
        bool rewritten = false;
        if (isImage && !masks_.count(number) && !dict.contains(QStringLiteral("/ImageMask"))
            && (isFlate || isJpeg)) {
            QByteArray jpeg;
            if (encodePicture(dict, data, isJpeg, &jpeg)) {
                data = jpeg;
                dict.remove(flate).remove(dct).remove(parms);
                dict.insert(dict.lastIndexOf(QStringLiteral(">>")), QStringLiteral("/Filter /DCTDecode\n"));
                rewritten = true;
            }
        }
        const bool layered = forms_.count(number) || prefixes_.count(number);
        if (!rewritten && isFlate && (!settings_.compressed || layered)) {
            try {
                data = inflater_.run(data);
            } catch (const std::exception &) {
                malformed(QStringLiteral("uszkodzony strumień (obiekt %1)").arg(number));
            }
            dict.remove(flate).remove(parms);
        }
        if (contents_.count(number) && (!isFlate || !settings_.compressed || layered))
            data = textRuns(data);
        if (const auto f = forms_.find(number); f != forms_.end()) {
            dict = QStringLiteral("<<\n/Type /XObject\n/Subtype /Form\n/BBox [%1]\n/Resources %2 0 R\n/Length 0\n>>")
                       .arg(QString::fromLatin1(f->second.bbox))
                       .arg(f->second.resources);
        } else if (const auto p = prefixes_.find(number); p != prefixes_.end()) {
            data.prepend(p->second);
        }
        dict.replace(lengthRe, QStringLiteral("/Length %1").arg(data.size()));
        write(QByteArray::number(number) + " 0 obj\n" + dict.toLatin1() + "\nstream\n");
        write(data);
        write("\nendstream\nendobj\n");
    }

    // A picture of 8-bit RGB or grey pixels as JPEG of the set quality.
    bool encodePicture(const QString &dict, const QByteArray &data, bool isJpeg, QByteArray *jpeg)
    {
        static const QRegularExpression bpc(QStringLiteral("/BitsPerComponent\\s+8(?![0-9])"));
        static const QRegularExpression width(QStringLiteral("/Width\\s+(\\d+)"));
        static const QRegularExpression height(QStringLiteral("/Height\\s+(\\d+)"));
        const bool rgb = dict.contains(QRegularExpression(QStringLiteral("/ColorSpace\\s*/DeviceRGB(?![0-9A-Za-z])")));
        const bool gray = dict.contains(QRegularExpression(QStringLiteral("/ColorSpace\\s*/DeviceGray(?![0-9A-Za-z])")));
        if (!bpc.match(dict).hasMatch() || !(rgb || gray) || dict.contains(QStringLiteral("/Decode ")))
            return false;
        QImage image;
        if (isJpeg) {
            image = QImage::fromData(data, "JPEG");
        } else {
            const int w = width.match(dict).captured(1).toInt();
            const int h = height.match(dict).captured(1).toInt();
            const int components = rgb ? 3 : 1;
            QByteArray pixels;
            try {
                pixels = inflater_.run(data);
            } catch (const std::exception &) {
                return false;
            }
            if (w <= 0 || h <= 0 || pixels.size() < qint64(w) * h * components)
                return false;
            image = QImage(reinterpret_cast<const uchar *>(pixels.constData()), w, h, w * components,
                           rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8).copy();
        }
        if (image.isNull())
            return false;
        QBuffer buffer(jpeg);
        buffer.open(QIODevice::WriteOnly);
        return image.save(&buffer, "JPEG", settings_.quality);
    }

    QFile &in_;
    QFile &out_;
    QString shown_;
    const PdfExportSettings &settings_;
    const LayerPlan *plan_ = nullptr;
    Inflater inflater_;
    struct Form {
        int resources = 0;
        QByteArray bbox;
    };
    std::map<int, Form> forms_;          // content stream -> its form object
    std::map<int, QByteArray> prefixes_; // content stream -> the layers it draws first
    std::map<int, QByteArray> xobjects_; // resources -> the layers it names
    std::set<int> dropped_;              // layer pages and their annotations
    std::set<int> contents_;             // content streams of pages
    std::map<int, Widths> widths_;       // font object -> its glyph widths
    int pagesRoot_ = 0;
    std::map<qint64, int> order_;   // offset -> object number
    std::map<int, qint64> offsets_; // object number -> offset
    std::set<int> masks_;
    qint64 xrefOffset_ = 0;
    qint64 written_ = 0;
    int size_ = 0;
    int root_ = 0;
    int info_ = 0;
};

} // namespace

void finishPdf(const QString &input, const QString &output, const PdfExportSettings &settings, const LayerPlan *layers)
{
    QFile in(input), out(output);
    if (!in.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Nie można odczytać pliku \u201e%1\u201d").arg(input));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ReportError(QStringLiteral("Nie można zapisać pliku \u201e%1\u201d").arg(output));
    Finisher(in, out, output, settings, layers).run();
}

bool PdfExport::execute(ReportEngine &engine)
{
    error_.clear();
    QString target = fileName;
    if (settings.showDialog && askFileName) {
        target = askFileName();
        if (target.isEmpty())
            return false;
    }
    if (target.isEmpty()) {
        error_ = QStringLiteral("Nie podano nazwy pliku PDF");
        return false;
    }
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".pdf");

    // The pages and the finished file are written beside the target, under no name where
    // the system allows it; the finished file takes the target's place only when
    // everything was written.
    const QString dir = QFileInfo(target).absolutePath();
    ScratchFile raw(dir, settings.temporaryPrefix);
    ScratchFile finished(dir, settings.temporaryPrefix);
    if (!raw.open() || !finished.open()) {
        error_ = QStringLiteral("Nie można zapisać pliku w folderze \u201e%1\u201d").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    const HeapForLongRun heap;
    try {
        bool carriedOut = false;
        LayerPlan layers;
        {
            QPdfWriter writer(&raw.file());
            writer.setResolution(settings.resolution);
            writer.setTitle(settings.title);
            writer.setCreator(settings.creator);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            carriedOut =
                renderLayeredPages(engine, writer, layers, [this](int, double p) { return !progress || progress(p); });
        }
        if (!carriedOut) {
            error_ = QStringLiteral("Eksport przerwany");
            return false;
        }
        if (!raw.file().flush())
            throw ReportError(QStringLiteral("Nie można zapisać pliku \u201e%1\u201d: %2")
                                  .arg(QDir::toNativeSeparators(target), raw.file().errorString()));
        Finisher(raw.file(), finished.file(), QDir::toNativeSeparators(target), settings, &layers).run();
        // One rename puts the new file in place of an existing one, so a failure leaves
        // the old file as it was.
        if (!finished.commit(target)) {
            error_ = (QFileInfo::exists(target) ? QStringLiteral("Nie można zastąpić pliku \u201e%1\u201d: %2")
                                                : QStringLiteral("Nie można zapisać pliku \u201e%1\u201d: %2"))
                         .arg(QDir::toNativeSeparators(target), finished.errorString());
            return false;
        }
        return true;
    } catch (const core::Error &e) {
        error_ = e.message();
        return false;
    }
}

} // namespace report
