// Template files: every object kind read and written back unchanged, loading rules of
// the engine (missing file, emptied report, file name), the variable list, and broken
// templates that must fail with a clear message naming the place.
#include "FsShim.h"
#include "TestEnv.h"
#include "report/ReportEngine.h"
#include "report/ReportErrors.h"
#include "report/TemplateIO.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace report;

namespace {

// A path that names a file which exists but cannot be opened for reading, or "" when none
// can be made. Taking the permissions away stops other users; root, whom they do not stop,
// gets a link to one of the kernel's write-only settings files.
QString unreadableFile(const QString &path)
{
    // Writes a small valid template first, so a failed read can come only from the permissions and
    // not from the content.
    testenv::writeFile(path, "<report version=\"1\"/>");
    // Clears every permission bit; the read probe below shows whether that stops this process, and
    // it does not when running as root.
    QFile::setPermissions(path, QFileDevice::Permissions());
    if (QFile probe(path); !probe.open(QIODevice::ReadOnly))
        return path;
    // The readable file is removed because QFile::link does not overwrite an existing entry, and
    // the link below needs this same path.
    QFile::remove(path);
    // Each candidate must exist and refuse a read-only open before a symbolic link to it is made
    // at path; the first one that passes is returned.
    for (const char *writeOnly : {"/proc/sys/vm/compact_memory", "/proc/sys/vm/drop_caches"}) {
        QFile probe(QString::fromLatin1(writeOnly));
        if (probe.exists() && !probe.open(QIODevice::ReadOnly) && QFile::link(probe.fileName(), path))
            return path;
    }
    // Empty when neither approach gives an unreadable file; the caller skips its case on that.
    return QString();
}

} // namespace

// Each private slot is an independent case, and none of them relies on state left by another;
// fixture() is the shared way to read sample templates.
class TestReportTemplate : public QObject {
    Q_OBJECT

    static QByteArray fixture(const QString &name)
    {
        // Names are relative to the report/ folder of the fixtures, so defaultTemplateLoads
        // reaches the real template by climbing out with "../../../".
        QFile f(testenv::fixturePath(QStringLiteral("report/") + name));
        // A missing fixture aborts the whole test run through qFatal instead of failing only the
        // current case.
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", qPrintable(name));
        return f.readAll();
    }

private slots:
    // Every value checked here is a property the all-objects fixture sets on purpose, so changing
    // that fixture means changing these expectations too.
    void readsEveryObjectKind()
    {
        auto t = readTemplate(fixture("all-objects.fr3"));
        QCOMPARE(t->startReportProcedure, QStringLiteral("PoczatekRaportu"));
        QCOMPARE(t->name, QStringLiteral("Recepty próbne"));
        QCOMPARE(t->datasets, (QStringList{"Świadczeniodawcy", "Recepty"}));
        QCOMPARE(t->pages.size(), size_t(1));
        const TemplatePage &page = *t->pages[0];
        QCOMPARE(page.size(), QSizeF(297, 210));
        QCOMPARE(page.columns, 3);
        QCOMPARE(page.bands.size(), size_t(4));
        QCOMPARE(page.bands[1]->type, Band::GroupHeader);
        QVERIFY(page.bands[1]->startNewPage);
        QCOMPARE(page.bands[2]->dataset, QStringLiteral("Recepty"));
        // The template-wide count is eight, while band 2 alone is indexed up to position 6 below.
        QCOMPARE(t->objects().size(), size_t(8));

        // Indexes 0 to 6 follow the order in which the objects appear in the data band of the
        // fixture.
        const auto &objects = page.bands[2]->objects;
        const auto *text = dynamic_cast<const TextObject *>(objects[0].get());
        QVERIFY(text);
        QCOMPARE(text->rect, QRectF(4, 4, 60, 6));
        QCOMPARE(text->font.family, QStringLiteral("DejaVu Sans"));
        QCOMPARE(text->font.size, 9.5);
        QVERIFY(text->font.bold && text->font.italic && text->font.underline);
        QCOMPARE(text->hAlign, Qt::AlignRight);
        QCOMPARE(text->vAlign, Qt::AlignVCenter);
        QCOMPARE(text->rotation, 90);
        // Frame sides are combined flags, so the expected value is built with | and compared as an
        // int.
        QCOMPARE(text->frame.sides, int(Frame::Left | Frame::Bottom));
        QCOMPARE(text->frame.style, Frame::Double);
        QCOMPARE(text->fill, QColor("#eeeeee"));
        // The rectangle at index 1 and the object at index 2 together show that a missing frame
        // attribute means all sides for a rectangle but none for other kinds.
        QCOMPARE(objects[1]->frame.sides, int(Frame::All)); // a rectangle is framed by default
        QCOMPARE(objects[2]->frame.sides, 0);
        const auto *embedded = dynamic_cast<const PictureObject *>(objects[4].get());
        // The picture's bytes must decode to a real image, so the embedded data has to arrive
        // decoded and not as the text from the file.
        QVERIFY(embedded && !QImage::fromData(embedded->embedded).isNull());
        const auto *code = dynamic_cast<const BarcodeObject *>(objects[5].get());
        QVERIFY(code);
        QCOMPARE(code->symbology, BarcodeObject::Ean13);
        QVERIFY(!code->showText);
        QCOMPARE(code->rotation, 180);
        QCOMPARE(objects[6]->kind(), ReportObject::RichText);
    }

    void writesWhatItReads()
    {
        // The second write is compared with the first, not with the fixture bytes, so only
        // stability after one normalising pass is required.
        const QByteArray once = writeTemplate(*readTemplate(fixture("all-objects.fr3")));
        const QByteArray twice = writeTemplate(*readTemplate(once));
        // Compared as QString so that a failing comparison prints readable text with the Polish
        // letters.
        QCOMPARE(QString::fromUtf8(twice), QString::fromUtf8(once));
        // The non-ASCII names must appear as raw UTF-8 bytes; escaped character references would
        // not match these searches.
        QVERIFY(once.contains("Świadczeniodawcy"));
        QVERIFY(once.contains("name=\"Recepty próbne\""));
    }

    void defaultTemplateLoads()
    {
        auto t = readTemplate(fixture("../../../templates/recepta02.fr3"));
        QVERIFY(t->pages.size() == 2);
        // The index must be above 0 because position 0 holds the category, as variableList shows.
        QVERIFY(t->variableIndex(QStringLiteral("Ilosc")) > 0);
    }

    void variableList()
    {
        ReportEngine engine;
        engine.loadFromData(fixture("all-objects.fr3"));
        QCOMPARE(engine.variableIndex("Ilosc"), 1); // the category takes position 0
        QCOMPARE(engine.variableIndex("Tytul"), 2);
        QCOMPARE(engine.variableIndex("Podwojna"), 3);
        // Lookup is case-sensitive, and a category name such as Ustawienia is not itself a
        // variable.
        QCOMPARE(engine.variableIndex("ilosc"), -1);
        QCOMPARE(engine.variableIndex("Ustawienia"), -1);
        QCOMPARE(engine.variableIndex("Brak"), -1);
        QCOMPARE(engine.variableValue("Ilosc").toInt(), 3);
        QCOMPARE(engine.variableValue("Podwojna").toInt(), 6);
        QCOMPARE(engine.variableValue("Tytul").toString(), QStringLiteral("Wykaz recept"));
    }

    void loadFromFile()
    {
        QTemporaryDir dir;
        ReportEngine engine;
        const QString good = dir.filePath("szablon.fr3");
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fixture("all-objects.fr3"));
        f.close();
        QVERIFY(engine.loadFromFile(good));
        QCOMPARE(engine.fileName(), good);
        QCOMPARE(engine.report().pages.size(), size_t(1));

        // A missing file empties the report, keeps the name and gives false, no error.
        const QString missing = dir.filePath("brak.fr3");
        // Loading a missing file returns false without throwing, unlike an unreadable or broken
        // file.
        QVERIFY(!engine.loadFromFile(missing));
        QCOMPARE(engine.fileName(), missing);
        QVERIFY(engine.report().pages.empty());
        // The variable list is cleared along with the pages, so no stale variables remain after
        // the failed load.
        QCOMPARE(engine.variableIndex("Ilosc"), -1);

        // A folder is no template either.
        QVERIFY(!engine.loadFromFile(dir.path()));

        // Saving writes a file that loads to the same template.
        QVERIFY(engine.loadFromFile(good));
        // saveToFile reports failure only by throwing, so the copy is checked by loading it into a
        // second engine.
        const QString copy = dir.filePath("kopia.fr3");
        engine.saveToFile(copy);
        ReportEngine other;
        QVERIFY(other.loadFromFile(copy));
        // Templates are compared through their written form, which covers every object kind at
        // once.
        QCOMPARE(writeTemplate(other.report()), writeTemplate(engine.report()));
        // A missing parent folder makes saving throw ReportError rather than quietly doing
        // nothing.
        QVERIFY_THROWS_EXCEPTION(ReportError, engine.saveToFile(dir.filePath("brak/folder/x.fr3")));
    }

    // Saving over a template: its data reaches the disk before one rename puts it in place,
    // the file keeps its mode, and nothing is left beside it.
    void saveReplacesInOneRename()
    {
        // The checks below run only when runUnderShim gives true; otherwise the case returns
        // without testing anything.
        if (!fsshim::runUnderShim({}))
            return;
        QTemporaryDir dir;
        const QString path = dir.filePath("szablon.fr3");
        testenv::writeFile(path, fixture("all-objects.fr3"));
        // Owner read and write only, so the mode check after saving can tell whether the original
        // mode survived the replace.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(path));
        // Moving one object makes the saved content differ from the file on disk, so a save that
        // never reached the disk would fail the comparison below.
        engine.report().pages.front()->bands.front()->objects.front()->rect.translate(1, 1);
        // The file system calls made during the save are recorded, and replaceFault returns an
        // empty string when the trace for this path passes.
        const QStringList calls = fsshim::traceCalls([&] { engine.saveToFile(path); });
        const QString fault = fsshim::replaceFault(calls, path, true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        ReportEngine saved;
        QVERIFY(saved.loadFromFile(path));
        QCOMPARE(writeTemplate(saved.report()), writeTemplate(engine.report()));
        // The User bits are expected too because Qt also reports them for a file that belongs to
        // the current user.
        QCOMPARE(QFile::permissions(path),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        // Hidden entries are listed as well, so a leftover dot-named temporary file would also
        // fail the comparison.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"szablon.fr3"});
    }

    // A template that is there but cannot be read raises: no silent blank report.
    void unreadableTemplateRaises()
    {
        QTemporaryDir dir;
        const QString locked = unreadableFile(dir.filePath("zablokowany.fr3"));
        if (locked.isEmpty())
            QSKIP("no unreadable file can be made here");
        ReportEngine engine;
        // An existing file that cannot be read must throw, while a missing one only returns false.
        QVERIFY_THROWS_EXCEPTION(ReportError, engine.loadFromFile(locked));
    }

    void brokenTemplates_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        const QByteArray head = "<report version=\"1\">\n<page>\n<band type=\"masterData\" dataset=\"R\" height=\"10\">\n";
        QTest::newRow("empty file") << QByteArray() << 1 << "niepełny";
        QTest::newRow("not XML") << QByteArray("Recepta") << 1 << "XML";
        QTest::newRow("truncated") << QByteArray(head + "<text x=\"1\">Nr") << 4 << "niepełny";
        QTest::newRow("mismatched tag") << QByteArray(head + "</page>") << 4 << "XML";
        QTest::newRow("other root") << QByteArray("<raport version=\"1\"/>") << 1 << "<raport>";
        QTest::newRow("newer version") << QByteArray("<report version=\"2\"/>") << 1 << "wersja";
        // The message must quote the element name between Polish quotation marks.
        QTest::newRow("unknown object kind") << QByteArray(head + "<ellipse x=\"1\"/>\n</band></page></report>") << 4
                                             << "nieznany rodzaj obiektu \u201eellipse\u201d";
        QTest::newRow("unknown band") << QByteArray("<report version=\"1\">\n<page>\n<band type=\"detail\"/>") << 3
                                      << "pasma";
        QTest::newRow("bad number") << QByteArray(head + "<rect x=\"abc\"/>") << 4 << "\u201ex\u201d";
        QTest::newRow("bad rotation") << QByteArray(head + "<text rotation=\"45\">a</text>") << 4 << "rotation";
        QTest::newRow("bad alignment") << QByteArray(head + "<text valign=\"justify\">a</text>") << 4 << "valign";
        QTest::newRow("bad expression names object")
            << QByteArray(head + "<text name=\"Numer\">Nr [1 +]</text>") << 4 << "\u201eNumer\u201d";
        QTest::newRow("bad visibility") << QByteArray(head + "<rect name=\"R1\" visible=\"Ramki and\"/>") << 4
                                        << "Ramki and";
        QTest::newRow("bad picture data") << QByteArray(head + "<picture name=\"Logo\">@@@</picture>") << 4
                                          << "base64";
        QTest::newRow("two master bands") << QByteArray(head + "</band>\n<band type=\"masterData\" dataset=\"R\"/>")
                                          << 5 << "jedno pasmo";
        QTest::newRow("margins over the sheet")
            << QByteArray("<report version=\"1\">\n<page left=\"150\" right=\"150\">") << 2 << "marginesy";
        QTest::newRow("master band without dataset")
            << QByteArray("<report version=\"1\">\n<page>\n<band type=\"masterData\"/>") << 3 << "bez zbioru";
        QTest::newRow("element inside text") << QByteArray(head + "<text>a<b/></text>") << 4 << "XML";
        // The message is empty, which any text contains, so only the line number 2 and "wiersz 2"
        // are checked.
        QTest::newRow("content after root") << QByteArray("<report version=\"1\"/>\n<report/>") << 2 << "";
    }
    void brokenTemplates()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, line);
        QFETCH(QString, message);
        // Only TemplateError is caught here; any other exception escapes the try and fails the
        // case.
        try {
            readTemplate(xml);
            QFAIL("no error");
        } catch (const TemplateError &e) {
            QCOMPARE(e.line(), qint64(line));
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            // Besides the expected fragment, every message must name its line as "wiersz" followed
            // by the number.
            QVERIFY(e.message().contains(QStringLiteral("wiersz %1").arg(line)));
        }
    }

    void brokenFileLeavesEmptyReport()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("zly.fr3"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<report version=\"1\"><page>");
        f.close();
        ReportEngine engine;
        // The engine is filled first, so the empty report afterwards shows that the failed load
        // dropped the old template.
        engine.loadFromData(fixture("all-objects.fr3"));
        QVERIFY_THROWS_EXCEPTION(TemplateError, engine.loadFromFile(f.fileName()));
        QVERIFY(engine.report().pages.empty());
    }
};

// The slots run under a QCoreApplication; no GUI application object is created for these cases.
QTEST_GUILESS_MAIN(TestReportTemplate)
#include "tst_report_template.moc"
