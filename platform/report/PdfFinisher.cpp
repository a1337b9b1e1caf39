#include "report/PdfFinisher.h"

#include "report/PdfExport.h"
#include "report/PdfReader.h"
#include "report/PdfTextRuns.h"
#include "report/SharedLayer.h"

#include <QDateTime>
#include <QFile>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace report {

namespace {

[[noreturn]] void unsupported(const QString &what)
{
    throw PdfShapeError(QStringLiteral("Nieobsługiwana struktura pliku PDF: %1").arg(what));
}

// Page corners and glyph widths beyond these are not of a page QPdfWriter draws.
constexpr double maxCoordinate = 1e7;
constexpr double maxGlyphWidth = 1e5;

QByteArray textString(const QString &text)
{
    QByteArray out = "<FEFF";
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

// Numbers of a text such as "0 0 10 10" as an array.
PdfObject numberArray(const QByteArray &text)
{
    PdfObject a;
    a.kind = PdfObject::Array;
    for (const QByteArray &n : text.split(' ')) {
        PdfObject v;
        v.kind = PdfObject::Number;
        v.text = n;
        a.items.push_back(v);
    }
    return a;
}

// The names of a stream's filters, in order.
std::vector<QByteArray> filtersOf(const PdfObject &stream)
{
    const PdfObject &f = stream.get("Filter");
    std::vector<QByteArray> names;
    if (f.kind == PdfObject::Name)
        names.push_back(f.text);
    for (const PdfObject &item : f.items)
        names.push_back(item.text);
    return names;
}

// The stream's data as the page reads it, when the pass can open it: not filtered, or
// deflated without a predictor.
bool canOpen(const PdfObject &stream)
{
    const std::vector<QByteArray> filters = filtersOf(stream);
    if (filters.empty())
        return true;
    const PdfObject &parms = stream.get("DecodeParms");
    const bool plainParms =
        parms.kind == PdfObject::Null || (parms.kind == PdfObject::Dict && parms.get("Predictor").number() <= 1);
    return filters.size() == 1 && filters[0] == "FlateDecode" && plainParms;
}

// Thrown through the pass when its progress callback asks to stop.
struct Stopped {};

// The threads that prepare the pass's streams beside the calling thread: started once for
// the whole pass, stopped and joined when it ends. A thread the system refuses to start is
// simply not there; with none, the calling thread does all the work.
class StreamPool {
public:
    explicit StreamPool(int helpers)
    {
        for (int t = 0; t < helpers; ++t) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error &) {
                break;
            }
        }
    }
    ~StreamPool()
    {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }
    StreamPool(const StreamPool &) = delete;
    StreamPool &operator=(const StreamPool &) = delete;

    // Runs work(i) for every i below count on the helpers and the calling thread. The
    // calling thread asks carryOn() after each item of its own and, while it waits for the
    // helpers, every few milliseconds: false hands out no more items. Returns when every
    // item begun is finished: true when all were done, false when carryOn() stopped them.
    bool run(size_t count, const std::function<void(size_t)> &work, const std::function<bool()> &carryOn)
    {
        {
            const std::lock_guard lock(mutex_);
            work_ = &work;
            count_ = count;
            next_ = 0;
            stop_ = false;
            open_ = true;
            ++batch_;
        }
        wake_.notify_all();
        // However this ends (a callback may throw), no helper is left with the items.
        struct Close {
            StreamPool &pool;
            ~Close() { pool.close(); }
        } close{*this};
        for (size_t i; !stop_ && (i = next_++) < count;) {
            work(i);
            if (!carryOn())
                stop_ = true;
        }
        std::unique_lock lock(mutex_);
        while (!done_.wait_for(lock, std::chrono::milliseconds(20), [this] { return busy_ == 0; })) {
            lock.unlock();
            if (!stop_ && !carryOn())
                stop_ = true;
            lock.lock();
        }
        const bool allDone = !stop_;
        return allDone;
    }

private:
    // Closes the batch once no helper works on it any more.
    void close()
    {
        stop_ = true;
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        open_ = false;
    }

    void serve()
    {
        const PdfCodecs codecs; // one zlib state of each kind for this thread's streams
        unsigned seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this, &seen] { return quit_ || (open_ && batch_ != seen); });
            if (quit_)
                return;
            seen = batch_;
            ++busy_;
            const std::function<void(size_t)> &work = *work_;
            const size_t count = count_;
            lock.unlock();
            for (size_t i; !stop_ && (i = next_++) < count;)
                work(i);
            lock.lock();
            if (--busy_ == 0)
                done_.notify_all();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_; // a batch is open, or the pool ends
    std::condition_variable done_; // the last helper left the batch
    const std::function<void(size_t)> *work_ = nullptr;
    size_t count_ = 0;
    unsigned batch_ = 0; // counts the batches, so that a helper takes each one once
    bool open_ = false;  // items may be handed out
    bool quit_ = false;
    int busy_ = 0; // helpers working on the batch
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
};

class Finisher {
public:
    Finisher(PdfReader &reader, QFile &out, const QString &shownName, const PdfExportSettings &settings,
             const LayerPlan *plan, const PdfFinisher::Progress &progress, StreamPool &pool)
        : r_(reader), out_(out), shown_(shownName), settings_(settings), plan_(plan), progress_(progress), pool_(pool)
    {}

    void run(const QByteArray &version)
    {
        const PdfObject &root = r_.trailer().get("Root");
        const PdfObject &info = r_.trailer().get("Info");
        size_ = r_.size();
        if (info.kind == PdfObject::Ref && (info.num <= 0 || info.num >= size_))
            unsupported(QStringLiteral("zły numer obiektu /Info"));
        info_ = info.kind == PdfObject::Ref ? info.num : size_++; // no Info yet: a new object
        const PdfObject catalog = r_.object(root.num);
        const PdfObject &pagesRoot = catalog.get("Pages");
        if (pagesRoot.kind != PdfObject::Ref)
            unsupported(QStringLiteral("katalog bez drzewa stron"));
        visited_.assign(size_t(r_.size()), false);
        dropped_.assign(size_t(r_.size()), false);
        // The progress counts units of about the same time: a page walked, an object looked
        // at for its streams, an object written. The page count is the tree's own word, used
        // for the progress only.
        const double count = r_.resolve(r_.object(pagesRoot.num).get("Count")).number();
        walkUnits_ = PageUnits * (std::isfinite(count) ? qint64(qBound(0.0, count, double(size_))) : 0);
        total_ = walkUnits_ + qint64(size_) + WriteUnits * qint64(size_);
        walk(pagesRoot.num, Inherited(), 0);
        if (plan_ && size_t(pageCount_) != plan_->pages.size())
            unsupported(QStringLiteral("liczba stron nie zgadza się z planem warstw"));
        done_ = walkUnits_;
        noteStreams();
        countPages(pagesRoot.num);
        done_ = walkUnits_ + qint64(size_);

        write("%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n");
        std::vector<qint64> offsets(size_t(size_), -1);
        for (int num = 1; num < size_; ++num) {
            tick();
            if (num == info_) {
                offsets[size_t(num)] = written_;
                writeInfo(num);
                done_ += WriteUnits;
                continue;
            }
            if (!r_.exists(num) || dropped(num)) {
                done_ += WriteUnits;
                continue;
            }
            PdfObject o = r_.object(num);
            if (o.kind == PdfObject::Stream && (o.get("Type").isName("ObjStm") || o.get("Type").isName("XRef"))) {
                done_ += WriteUnits;
                continue; // the objects they hold are written one by one; the table is new
            }
            writeObject(num, o, offsets);
        }
        runStreams(offsets);
        tick();
        const qint64 xref = written_;
        QByteArray table = "xref\n0 " + QByteArray::number(size_) + "\n0000000000 65535 f \n";
        for (int i = 1; i < size_; ++i) {
            if (offsets[size_t(i)] < 0)
                table += "0000000000 65535 f \n";
            else
                table += QByteArray::number(offsets[size_t(i)]).rightJustified(10, '0') + ' '
                         + QByteArray::number(r_.generation(i)).rightJustified(5, '0') + " n \n";
            if (table.size() > 65536) {
                write(table);
                table.clear();
            }
        }
        write(table);
        write("trailer\n<<\n/Size " + QByteArray::number(size_) + "\n/Info " + QByteArray::number(info_)
              + " 0 R\n/Root " + serialize(root) + "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
        if (!out_.flush())
            throw ReportError(
                QStringLiteral("Nie można zapisać pliku \u201e%1\u201d: %2").arg(shown_, out_.errorString()));
        // The data goes to the disk now, a few megabytes between progress calls, so that
        // making the file durable as it takes its place has little left to do. A failure here
        // is reported by that step.
        const int fd = out_.handle();
        for (qint64 at = 0; fd >= 0 && at < written_; at += SyncStep) {
            tick();
            ::sync_file_range(fd, at, SyncStep,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        }
    }

private:
    struct Form {
        PdfObject resources;
        QByteArray bbox;
    };
    // Where the layer names of pages go: the XObject dictionary itself, the one inside a
    // resources dictionary, or the one inside a page's own resources.
    enum class Place : char { XObjects, InResources, InPage };
    struct Additions {
        Place where = Place::XObjects;
        std::vector<int> pages; // the pages (plan indices) whose layers it names
    };
    struct ContentInfo {
        int fonts = -1; // index in fontSets_
        int page = -1;  // plan index of the page that draws layers first
    };

    // What a page takes over from the nodes above it.
    struct Inherited {
        PdfObject resources;
        PdfObject mediaBox;
        int resourcesFrom = 0; // the node whose dictionary holds them
    };

    struct Page {
        int num = 0;
        std::vector<int> contents;
        PdfObject resources; // a reference or a dictionary
        int resourcesFrom = 0;
        int annots = 0;
        double width = 0, height = 0;
    };

    void walk(int num, Inherited inherited, int depth)
    {
        if (depth > 64 || num <= 0 || size_t(num) >= visited_.size() || visited_[size_t(num)])
            unsupported(QStringLiteral("zapętlone drzewo stron"));
        visited_[size_t(num)] = true;
        tick();
        const PdfObject node = r_.object(num);
        if (!node.isDict())
            unsupported(QStringLiteral("węzeł drzewa stron %1 nie jest słownikiem").arg(num));
        if (node.get("Resources").kind != PdfObject::Null) {
            inherited.resources = node.get("Resources");
            inherited.resourcesFrom = num;
        }
        if (node.get("MediaBox").kind != PdfObject::Null)
            inherited.mediaBox = r_.resolve(node.get("MediaBox"));
        const PdfObject kids = r_.resolve(node.get("Kids"));
        if (node.get("Type").isName("Pages") || (kids.kind == PdfObject::Array && !node.get("Type").isName("Page"))) {
            std::vector<int> &list = kidsOf_[num];
            for (const PdfObject &kid : kids.items) {
                if (kid.kind != PdfObject::Ref)
                    unsupported(QStringLiteral("strona nie jest obiektem pośrednim"));
                list.push_back(kid.num);
                walk(kid.num, inherited, depth + 1);
            }
            return;
        }
        done_ = std::min(done_ + PageUnits, walkUnits_);
        Page page;
        page.num = num;
        const PdfObject &contents = node.get("Contents");
        if (contents.kind == PdfObject::Ref && !r_.object(contents.num).isDict()) {
            for (const PdfObject &c : r_.resolve(contents).items) // an array written as an object of its own
                page.contents.push_back(c.kind == PdfObject::Ref ? c.num : 0);
        } else if (contents.kind == PdfObject::Ref) {
            page.contents.push_back(contents.num);
        } else {
            for (const PdfObject &c : contents.items)
                page.contents.push_back(c.kind == PdfObject::Ref ? c.num : 0);
        }
        if (std::count(page.contents.begin(), page.contents.end(), 0))
            unsupported(QStringLiteral("treść strony %1 nie jest strumieniem").arg(num));
        page.resources = inherited.resources;
        page.resourcesFrom = inherited.resourcesFrom;
        if (node.get("Annots").kind == PdfObject::Ref)
            page.annots = node.get("Annots").num;
        const PdfObject &box = inherited.mediaBox;
        if (box.kind == PdfObject::Array && box.items.size() == 4) {
            double corner[4];
            for (int i = 0; i < 4; ++i)
                corner[i] = checkedReal(r_.resolve(box.items[size_t(i)]), maxCoordinate, QStringLiteral("/MediaBox"));
            page.width = corner[2] - corner[0];
            page.height = corner[3] - corner[1];
        }
        const int fonts = fontSet(page.resources);
        for (int c : page.contents)
            contents_[c].fonts = fonts;
        if (plan_)
            planPage(page, pageCount_);
        ++pageCount_;
    }

    // The fonts a page names, by resource name, as an index in fontSets_: the pages of a
    // run share a few sets.
    int fontSet(const PdfObject &resources)
    {
        std::map<QByteArray, int> names;
        const PdfObject dict = r_.resolve(resources);
        const PdfObject fonts = r_.resolve(dict.get("Font"));
        for (const auto &[name, font] : fonts.entries)
            if (font.kind == PdfObject::Ref)
                names[name] = font.num;
        const auto [it, added] = fontSetIndex_.try_emplace(names, int(fontSets_.size()));
        if (added)
            fontSets_.push_back(names);
        return it->second;
    }

    bool dropped(int num) const { return num > 0 && size_t(num) < dropped_.size() && dropped_[size_t(num)]; }
    void drop(int num)
    {
        if (num > 0 && size_t(num) < dropped_.size())
            dropped_[size_t(num)] = true;
    }

    // Soft masks of pictures stay lossless. Every stream is written with its length in
    // place, so the numbers that held lengths go. Streams are never inside object streams.
    void noteStreams()
    {
        for (int num = 1; num < r_.size(); ++num, ++done_) {
            tick();
            if (!r_.isDirect(num))
                continue;
            const PdfObject o = r_.object(num);
            if (o.kind != PdfObject::Stream)
                continue;
            if (o.get("SMask").kind == PdfObject::Ref)
                masks_.insert(o.get("SMask").num);
            const PdfObject &length = o.get("Length");
            if (length.kind == PdfObject::Ref && length.num != info_ && r_.object(length.num).kind == PdfObject::Number)
                drop(length.num);
        }
    }

    // The layer pages become form objects (their content streams keep their numbers) and
    // leave the page tree; every other page draws the layers it places first. Layer pages
    // come before the pages that place them.
    void planPage(const Page &p, int index)
    {
        if (size_t(index) >= plan_->pages.size())
            unsupported(QStringLiteral("liczba stron nie zgadza się z planem warstw"));
        const DevicePage &d = plan_->pages[size_t(index)];
        if (d.layer >= 0) {
            if (d.layer >= plan_->layers)
                unsupported(QStringLiteral("zły numer warstwy"));
            if (p.contents.size() != 1 || !canOpen(r_.object(p.contents[0])))
                unsupported(QStringLiteral("strona warstwy %1 ma treść, której nie można otworzyć").arg(p.num));
            layerForms_.resize(size_t(plan_->layers), 0);
            layerForms_[size_t(d.layer)] = p.contents[0];
            drop(p.num);
            if (p.annots)
                drop(p.annots);
            Form form;
            form.resources = p.resources;
            const double w = p.width, h = p.height;
            form.bbox = QByteArray::number(-w) + ' ' + QByteArray::number(-h) + ' ' + QByteArray::number(2 * w) + ' '
                        + QByteArray::number(2 * h);
            forms_[p.contents[0]] = form;
            return;
        }
        if (d.placements.empty())
            return;
        for (const LayerPlacement &l : d.placements)
            if (l.layer < 0 || size_t(l.layer) >= layerForms_.size() || !layerForms_[size_t(l.layer)])
                unsupported(QStringLiteral("warstwa użyta przed narysowaniem"));
        if (p.contents.empty() || !canOpen(r_.object(p.contents.front())))
            unsupported(QStringLiteral("treść strony %1 nie daje się otworzyć").arg(p.num));
        ContentInfo &c = contents_[p.contents.front()];
        if (c.page >= 0)
            unsupported(QStringLiteral("treść %1 na dwóch stronach").arg(p.contents.front()));
        c.page = index;
        // The names go where the page's XObject dictionary lives.
        if (p.resources.kind == PdfObject::Ref) {
            const PdfObject res = r_.object(p.resources.num);
            if (res.get("XObject").kind == PdfObject::Ref)
                addNames(res.get("XObject").num, Place::XObjects, index);
            else
                addNames(p.resources.num, Place::InResources, index);
        } else if (p.resourcesFrom == p.num) {
            if (p.resources.get("XObject").kind == PdfObject::Ref)
                addNames(p.resources.get("XObject").num, Place::XObjects, index);
            else
                addNames(p.num, Place::InPage, index);
        } else {
            unsupported(QStringLiteral("zasoby strony %1 zapisane w węźle drzewa").arg(p.num));
        }
    }

    void addNames(int object, Place where, int page)
    {
        Additions &a = additions_[object];
        if (!a.pages.empty() && a.where != where)
            unsupported(QStringLiteral("obiekt %1 w dwóch rolach").arg(object));
        a.where = where;
        a.pages.push_back(page);
    }

    static QByteArray layerName(int layer) { return "MvLayer" + QByteArray::number(layer); }

    // What a page draws before its own content: the layers it places.
    QByteArray layerPrefix(int page) const
    {
        QByteArray prefix;
        for (const LayerPlacement &l : plan_->pages[size_t(page)].placements)
            prefix += "q 1 0 0 1 " + QByteArray::number(l.offset.x(), 'f', 4) + ' '
                      + QByteArray::number(l.offset.y(), 'f', 4) + " cm /" + layerName(l.layer) + " Do Q\n";
        return prefix;
    }

    // Adds the layer names to an XObject dictionary, found by the path where.
    void applyAdditions(PdfObject &o, const Additions &a)
    {
        const auto xobjectsIn = [](PdfObject &resources) {
            PdfObject *found = resources.find("XObject");
            if (!found) {
                resources.set("XObject", PdfObject());
                found = resources.find("XObject");
                found->kind = PdfObject::Dict;
            }
            return found;
        };
        PdfObject *xobjects = &o;
        if (a.where == Place::InPage)
            xobjects = xobjectsIn(*o.find("Resources"));
        else if (a.where == Place::InResources)
            xobjects = xobjectsIn(o);
        if (xobjects->kind != PdfObject::Dict)
            unsupported(QStringLiteral("słownik XObject nie jest słownikiem"));
        for (int page : a.pages)
            for (const LayerPlacement &l : plan_->pages[size_t(page)].placements) {
                const int form = layerForms_[size_t(l.layer)];
                xobjects->set(layerName(l.layer), PdfObject::ref(form, r_.generation(form)));
            }
    }

    // The pages left in each node of the tree.
    int countPages(int node)
    {
        const auto it = kidsOf_.find(node);
        if (it == kidsOf_.end())
            return dropped(node) ? 0 : 1;
        int count = 0;
        for (int kid : it->second)
            count += countPages(kid);
        counts_[node] = count;
        return count;
    }

    void writeObject(int num, PdfObject &o, std::vector<qint64> &offsets)
    {
        if (const auto a = additions_.find(num); a != additions_.end())
            applyAdditions(o, a->second);
        if (const auto c = counts_.find(num); c != counts_.end()) {
            PdfObject kids;
            kids.kind = PdfObject::Array;
            for (int kid : kidsOf_[num])
                if (!dropped(kid))
                    kids.items.push_back(PdfObject::ref(kid, r_.generation(kid)));
            o.set("Kids", kids);
            o.set("Count", PdfObject::integer(c->second));
        }
        if (o.kind != PdfObject::Stream) {
            offsets[size_t(num)] = written_;
            write(QByteArray::number(num) + ' ' + QByteArray::number(r_.generation(num)) + " obj\n" + serialize(o)
                  + "\nendobj\n");
            done_ += WriteUnits;
            return;
        }
        Stream job;
        job.num = num;
        job.data = r_.rawData(o);
        const bool picture = isPicture(num, o);
        if (const auto content = contents_.find(num); !picture && content != contents_.end()) {
            if (canOpen(o)) {
                job.inflate = !filtersOf(o).empty();
                job.fonts = content->second.fonts;
                if (job.fonts >= 0) // the widths are read here; the workers only look them up
                    for (const auto &font : fontSets_[size_t(job.fonts)])
                        widthsOf(font.second);
            }
            if (const auto f = forms_.find(num); f != forms_.end()) {
                PdfObject form;
                form.kind = PdfObject::Stream;
                form.set("Type", PdfObject::name("XObject"));
                form.set("Subtype", PdfObject::name("Form"));
                form.set("BBox", numberArray(f->second.bbox));
                form.set("Resources", f->second.resources);
                o = form;
            } else if (content->second.page >= 0) {
                job.prefix = layerPrefix(content->second.page);
            }
        }
        // Every stream is written compressed: the ones opened here, and the ones stored plain
        // (a picture only when that makes it smaller, so that it keeps its encoding
        // otherwise: a JPEG stays the same bytes, a lossless picture stays lossless).
        job.deflate = job.inflate || job.fonts >= 0 || filtersOf(o).empty();
        job.onlyIfSmaller = picture;
        job.dict = std::move(o);
        pendingBytes_ += job.data.size();
        streams_.push_back(std::move(job));
        // A batch is a few pages' worth of bytes, however big the pages are: the memory the
        // pass takes does not grow with what the pages draw.
        if (streams_.size() >= MaxBatchStreams || pendingBytes_ >= MaxBatchBytes)
            runStreams(offsets);
    }

    // A stream waiting to be opened, joined into text runs and compressed.
    struct Stream {
        int num = 0;
        PdfObject dict;
        QByteArray data;
        QByteArray prefix; // the layers the page draws first
        int fonts = -1;    // the page's fonts (text runs are joined) or -1
        bool inflate = false;
        bool deflate = false;       // written deflated (cleared when onlyIfSmaller finds no gain)
        bool onlyIfSmaller = false; // a picture: its deflated bytes are kept only when smaller
        QString error;
    };

    // The waiting streams, prepared on the pool's threads (each stream is work of its own)
    // and written in turn.
    void runStreams(std::vector<qint64> &offsets)
    {
        const auto work = [this](size_t i) {
            prepare(streams_[i]);
            done_ += WriteUnits;
        };
        if (!pool_.run(streams_.size(), work, [this] { return carryOn(); }))
            throw Stopped();
        for (Stream &s : streams_) {
            if (!s.error.isEmpty())
                throw PdfShapeError(s.error);
            offsets[size_t(s.num)] = written_;
            if (s.deflate) {
                s.dict.remove("DecodeParms");
                s.dict.set("Filter", PdfObject::name("FlateDecode"));
            }
            s.dict.set("Length", PdfObject::integer(s.data.size()));
            write(QByteArray::number(s.num) + ' ' + QByteArray::number(r_.generation(s.num)) + " obj\n"
                  + serialize(s.dict) + "\nstream\n");
            write(s.data);
            write("\nendstream\nendobj\n");
        }
        streams_.clear();
        pendingBytes_ = 0;
    }

    // Runs on any thread: touches only the stream and what is read-only by now.
    void prepare(Stream &s) const
    {
        try {
            if (s.inflate)
                s.data = inflateData(s.data);
            if (s.fonts >= 0) {
                const std::map<QByteArray, int> &fonts = fontSets_[size_t(s.fonts)];
                s.data = joinTextRuns(s.data, [this, &fonts](const QByteArray &name) -> const GlyphWidths * {
                    const auto font = fonts.find(name);
                    const auto w = font == fonts.end() ? widths_.end() : widths_.find(font->second);
                    return w == widths_.end() ? nullptr : w->second.get();
                });
            }
            s.data.prepend(s.prefix);
            const qsizetype opened = s.data.size();
            if (s.deflate) {
                QByteArray packed = deflateData(s.data);
                if (s.onlyIfSmaller && packed.size() >= s.data.size())
                    s.deflate = false;
                else
                    s.data = std::move(packed);
            }
#ifdef __GLIBC__
            // The buffers a big stream passed through (opened, joined, compressed: a few
            // megabytes for a full page) stay in this thread's heap once freed, and pile up
            // stream after stream; they go back to the system here.
            if (opened >= BigStream)
                malloc_trim(0);
#endif
        } catch (const core::Error &e) {
            s.error = e.message();
        } catch (const std::exception &) {
            s.error = QStringLiteral("Nie można przygotować strumienia %1").arg(s.num);
        }
    }

    bool isPicture(int num, const PdfObject &o) const
    {
        return o.get("Subtype").isName("Image") && !masks_.count(num) && o.get("ImageMask").text != "true";
    }

    const GlyphWidths *widthsOf(int font)
    {
        auto [it, added] = widths_.try_emplace(font);
        if (added)
            it->second = readWidths(font);
        return it->second.get();
    }

    // The glyph widths of a Type0 font over a CID font with two-byte glyph codes.
    std::unique_ptr<GlyphWidths> readWidths(int font)
    {
        const PdfObject type0 = r_.object(font);
        if (!type0.get("Subtype").isName("Type0") || !type0.get("Encoding").isName("Identity-H"))
            return nullptr;
        const PdfObject descendants = r_.resolve(type0.get("DescendantFonts"));
        if (descendants.kind != PdfObject::Array || descendants.items.empty())
            return nullptr;
        const PdfObject cid = r_.resolve(descendants.items[0]);
        const PdfObject list = r_.resolve(cid.get("W"));
        if (list.kind != PdfObject::Array)
            return nullptr;
        auto w = std::make_unique<GlyphWidths>();
        // Glyph codes are two bytes; widths are rounded to whole thousandths.
        const auto glyph = [](const PdfObject &v) {
            return int(checkedInteger(v, 0, 0xFFFF, QStringLiteral("glifu")));
        };
        const auto width = [](const PdfObject &v) {
            return int(std::lround(checkedReal(v, maxGlyphWidth, QStringLiteral("szerokości glifu"))));
        };
        if (cid.get("DW").kind != PdfObject::Null)
            w->standard = width(cid.get("DW"));
        // Entries: "first [w w ...]" or "first last w".
        for (size_t t = 0; t < list.items.size();) {
            const int first = glyph(list.items[t]);
            if (t + 1 < list.items.size() && list.items[t + 1].kind == PdfObject::Array) {
                const std::vector<PdfObject> &widths = list.items[t + 1].items;
                if (widths.size() > size_t(0x10000 - first))
                    unsupported(QStringLiteral("szerokości glifów poza czcionką"));
                int g = first;
                for (const PdfObject &v : widths)
                    w->glyphs[g++] = width(r_.resolve(v));
                t += 2;
            } else if (t + 2 < list.items.size()) {
                const int last = glyph(list.items[t + 1]), each = width(list.items[t + 2]);
                for (int g = first; g <= last; ++g)
                    w->glyphs[g] = each;
                t += 3;
            } else {
                return nullptr;
            }
        }
        return w;
    }

    // Reports how far the pass is; false when asked to stop.
    bool carryOn() const
    {
        return !progress_ || progress_(double(done_) / double(total_ + 1));
    }
    void tick() const
    {
        if (!carryOn())
            throw Stopped();
    }

    void writeInfo(int number)
    {
        const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss"));
        write(QByteArray::number(number) + " 0 obj\n<<\n/Title " + textString(settings_.title) + "\n/Author "
              + textString(settings_.author) + "\n/Subject " + textString(settings_.subject) + "\n/Creator "
              + textString(settings_.creator) + "\n/Producer " + textString(settings_.creator)
              + "\n/CreationDate (D:" + now.toLatin1() + "Z)\n>>\nendobj\n");
    }

    void write(const QByteArray &data)
    {
        if (out_.write(data) != data.size())
            throw ReportError(
                QStringLiteral("Nie można zapisać pliku \u201e%1\u201d: %2").arg(shown_, out_.errorString()));
        written_ += data.size();
    }

    PdfReader &r_;
    QFile &out_;
    QString shown_;
    const PdfExportSettings &settings_;
    const LayerPlan *plan_;
    const PdfFinisher::Progress &progress_; // on the calling thread only
    StreamPool &pool_;
    static constexpr qint64 PageUnits = 4;
    static constexpr qint64 WriteUnits = 3;
    static constexpr qint64 SyncStep = 4 << 20;
    std::atomic<qint64> done_{0}; // units of progress (see run())
    qint64 walkUnits_ = 0;
    qint64 total_ = 1;
    std::map<int, Form> forms_;                     // content stream of a layer -> its form object
    std::vector<int> layerForms_;                   // layer -> its form object
    std::unordered_map<int, ContentInfo> contents_; // content streams of pages
    std::unordered_map<int, Additions> additions_;  // object -> layer names it gains
    std::vector<std::map<QByteArray, int>> fontSets_;
    std::map<std::map<QByteArray, int>, int> fontSetIndex_;
    std::vector<bool> visited_;
    int pageCount_ = 0;
    std::map<int, std::vector<int>> kidsOf_;
    std::map<int, int> counts_;
    std::vector<bool> dropped_; // layer pages, their annotations, lengths written in place
    std::map<int, std::unique_ptr<GlyphWidths>> widths_;
    std::set<int> masks_;
    std::vector<Stream> streams_;
    static constexpr qsizetype BigStream = 256 << 10;
    static constexpr size_t MaxBatchStreams = 128;
    static constexpr qint64 MaxBatchBytes = qint64(16) << 20; // of the streams as read
    qint64 pendingBytes_ = 0;
    qint64 written_ = 0;
    int size_ = 0;
    int info_ = 0;
};

} // namespace

PdfFinisher::PdfFinisher(QFile &in, QFile &out, const QString &shownName, const PdfExportSettings &settings,
                         const LayerPlan *plan, Progress progress)
    : in_(in), out_(out), shown_(shownName), settings_(settings), plan_(plan), progress_(std::move(progress))
{}

bool PdfFinisher::run()
{
    if (!in_.seek(0))
        throw PdfShapeError(QStringLiteral("Nie można odczytać pliku PDF"));
    const QByteArray header = in_.read(16);
    QByteArray version = "1.4";
    if (header.startsWith("%PDF-1.") && header.size() > 7 && header[7] > '4' && header[7] <= '7')
        version = header.mid(5, 3);
    const PdfCodecs codecs;
    PdfReader reader(in_);
    StreamPool pool(qBound(0, QThread::idealThreadCount() - 1, 3));
    try {
        Finisher(reader, out_, shown_, settings_, plan_, progress_, pool).run(version);
    } catch (const Stopped &) {
        return false;
    }
    return true;
}

} // namespace report
