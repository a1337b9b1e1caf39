// Report datasets over the dataset layer: the engine opens a closed table, walks it as a
// master band from the first row to the last and leaves it open; a second table is read
// at its current row; picture bytes come through unchanged.
#include "dataset/MemTable.h"
#include "report/DataSetReportDataset.h"
#include "report/ReportEngine.h"

#include <QTest>

using namespace report;

class TestReportDatasetAdapter : public QObject {
    Q_OBJECT
private slots:
    void masterAndDetail()
    {
        dataset::MemTable recepty;
        recepty.fieldDefs().add("REC_Numer", dataset::FieldType::String, 22);
        recepty.open();
        for (const char *n : {"N1", "N2", "N3", "N4"}) {
            recepty.append();
            recepty.fieldByName("REC_Numer").setValue(QString::fromLatin1(n));
            recepty.post();
        }
        // Closing the filled table means the engine has to open it itself, which the active()
        // check after prepare() then shows.
        recepty.close();

        dataset::MemTable providers;
        providers.fieldDefs().add("SW_NFZ", dataset::FieldType::String, 2);
        providers.fieldDefs().add("SW_Logo", dataset::FieldType::Blob);
        providers.open();
        for (const char *nfz : {"01", "12"}) {
            providers.append();
            providers.fieldByName("SW_NFZ").setValue(QString::fromLatin1(nfz));
            // The explicit length of 5 keeps the embedded NUL byte, which the C-string constructor
            // would stop at, and bytes() must hand all five back.
            providers.fieldByName("SW_Logo").setValue(QByteArray("\x89PNG\0", 5));
            providers.post();
        }
        // Leaves providers on its second row, "12"; the engine reads it there without walking it,
        // so every printed line ends in /12.
        providers.last();

        DataSetReportDataset rec(QStringLiteral("Recepty"), recepty);
        DataSetReportDataset sw(QStringLiteral("Świadczeniodawcy"), providers);
        QVERIFY(sw.hasField("SW_NFZ") && !sw.hasField("Brak"));
        QCOMPARE(sw.bytes("SW_Logo"), QByteArray("\x89PNG\0", 5));
        QCOMPARE(rec.fieldNames(), QStringList{"REC_Numer"});

        ReportEngine engine;
        // Landscape A4 with zero margins is 210 mm high, so each 210 mm band fills a column; three
        // columns give three rows on page one and the fourth row on page two.
        engine.loadFromData(
            "<report version=\"1\"><page paper=\"A4\" orientation=\"landscape\" left=\"0\" top=\"0\" right=\"0\" "
            "bottom=\"0\" columns=\"3\" columnWidth=\"99\">"
            "<band type=\"masterData\" dataset=\"Recepty\" height=\"210\">"
            "<text name=\"T\">[Recepty.\"REC_Numer\"]/[Świadczeniodawcy.\"SW_NFZ\"]</text></band></page></report>");
        engine.addDataset(&rec);
        engine.addDataset(&sw);
        engine.prepare();
        QCOMPARE(engine.pageCount(), 2);
        QStringList texts;
        for (int p = 0; p < 2; ++p)
            for (const PreparedItem &item : engine.preparedPage(p)->items)
                texts << item.text;
        QCOMPARE(texts, (QStringList{"N1/12", "N2/12", "N3/12", "N4/12"}));
        QVERIFY(recepty.active()); // opened by the engine and left open
        QVERIFY(recepty.eof());
        // Still on the last of its two rows, which recNo numbers 1: the second table was read, not
        // moved.
        QCOMPARE(providers.recNo(), 1);
    }

    void emptyTable()
    {
        dataset::MemTable empty;
        empty.fieldDefs().add("REC_Numer", dataset::FieldType::String, 22);
        DataSetReportDataset rec(QStringLiteral("Recepty"), empty);
        // The table was never opened, so the adapter starts closed and at end of data.
        QVERIFY(!rec.isOpen());
        QVERIFY(rec.eof());
        rec.open();
        rec.first();
        QVERIFY(rec.eof());
        // With no rows there is no current record: recordNo gives -1 and value() an invalid
        // QVariant.
        QCOMPARE(rec.recordNo(), -1);
        QVERIFY(!rec.value("REC_Numer").isValid());
    }
};

QTEST_GUILESS_MAIN(TestReportDatasetAdapter)
#include "tst_report_dataset_adapter.moc"
