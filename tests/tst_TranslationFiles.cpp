// The .ts files in step with the code: lupdate, run over a copy of them and
// over every source file of the program's layers (the list the build gives
// lupdate), and likewise for the simulated phone's own catalogue, finds no text they lack and none they keep that the code dropped,
// and every text has a finished translation that keeps the original's
// placeholders and line count. A failure names the texts; the fix is
//   cmake --build build --target update_translations
// and translating what it marks unfinished.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// One message element of a .ts file. Context and source together identify it; inStep() matches the
// refreshed and the committed file on that pair.
struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty
};

// Pull-parses the file and appends each message at its end tag. The error text is written only on
// failure, so the caller must pass an empty string and test it afterwards; the list returned may
// then hold just the messages read before the error.
QList<Message> readTs(const QString& path, QString* error)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("name")) {
                // A context's name is kept and stamped on each message that follows, until the
                // next name replaces it.
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                message.source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                // The attribute has to be taken first: readElementText() moves the reader on to
                // the end tag, which has no attributes.
                message.type = xml.attributes().value(QLatin1String("type")).toString();
                // With its default behaviour readElementText() raises an error on a nested
                // element, which ends the loop and is reported below.
                message.translation = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            message.context = context;
            messages.append(message);
            // Starting afresh keeps a message without a translation element from inheriting the
            // previous one's text and type.
            message = Message();
        }
    }
    if (xml.hasError())
        *error = path + QStringLiteral(": ") + xml.errorString();
    return messages;
}

QString describe(const Message& m)
{
    return m.context + QStringLiteral(" \"") + QString(m.source).replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        + QLatin1Char('"');
}

// Sorted, so a translation may reorder placeholders but not drop or repeat one: "%2: %1" and "%1
// (%2)" both give %1, %2, while "%1 %1" gives %1 twice and differs.
QStringList placeholders(const QString& text)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%\\d+")).globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured());
    found.sort();
    return found;
}

// A catalogue: its .ts files <name>_<language>.ts in folder, and the list of
// the sources lupdate reads for it.
struct Catalogue
{
    QString name;
    QString folder;
    QString sources;
};

const Catalogue catalogues[] = {
    {QStringLiteral("velkor"), QStringLiteral(VELKOR_TRANSLATIONS_DIR), QStringLiteral(VELKOR_TRANSLATION_SOURCES)},
    {QStringLiteral("phone"), QStringLiteral(VELKOR_PHONE_TRANSLATIONS_DIR), QStringLiteral(VELKOR_PHONE_TRANSLATION_SOURCES)},
};

} // namespace

class tst_TranslationFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void inStep_data();
    void inStep();

private:
    // Holds the copies lupdate rewrites; inStep() reads them, and they go when the test object
    // does.
    QTemporaryDir updated;
    QStringList languages;
};

// Runs once before the other slots, so inStep_data() finds the languages filled and inStep() finds
// the copies refreshed.
void tst_TranslationFiles::initTestCase()
{
    languages = QStringLiteral(VELKOR_LANGUAGES).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QVERIFY(!languages.isEmpty());
    QVERIFY(updated.isValid());
    for (const Catalogue& catalogue : catalogues) {
        // Dropping obsolete entries leaves just the texts still in the code in each copy, which is
        // what lets inStep() use it as the reference.
        QStringList args{QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                         QStringLiteral("-no-obsolete"), QLatin1Char('@') + catalogue.sources,
                         QStringLiteral("-ts")};
        for (const QString& language : std::as_const(languages)) {
            const QString name = catalogue.name + QLatin1Char('_') + language + QStringLiteral(".ts");
            const QString copy = updated.filePath(name);
            QVERIFY2(QFile::copy(catalogue.folder + QLatin1Char('/') + name, copy),
                     qPrintable(QStringLiteral("no ") + catalogue.folder + QLatin1Char('/') + name));
            // The copy takes over the original's permissions; without this lupdate could not write
            // to a copy of a read-only file.
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
            args.append(copy);
        }
        QProcess lupdate;
        // Brings the error output into readAll(), so a failed run shows it in the test's message.
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(VELKOR_LUPDATE), args);
        QVERIFY2(lupdate.waitForFinished(60000), "lupdate did not finish");
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 lupdate.readAll().constData());
    }
}

void tst_TranslationFiles::inStep_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    for (const Catalogue& catalogue : catalogues)
        for (const QString& language : std::as_const(languages)) {
            const QString name = catalogue.name + QLatin1Char('_') + language;
            QTest::newRow(qPrintable(name)) << catalogue.folder << name + QStringLiteral(".ts");
        }
}

void tst_TranslationFiles::inStep()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QString error;
    const QList<Message> committed = readTs(folder + QLatin1Char('/') + name, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<Message> fresh = readTs(updated.filePath(name), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!fresh.isEmpty());

    // The separator keeps pairs apart that would join to the same string, such as "ab" with "c"
    // and "a" with "bc".
    const auto keyOf = [](const Message& m) { return m.context + QLatin1Char('\x1f') + m.source; };
    QSet<QString> inCode;
    for (const Message& m : fresh)
        inCode.insert(keyOf(m));

    QStringList problems;
    for (const Message& m : fresh) {
        // A text the committed file lacks shows up here too, as lupdate adds it to the copy as
        // unfinished.
        if (!m.type.isEmpty() || m.translation.isEmpty())
            problems.append(QStringLiteral("not translated: ") + describe(m));
        else if (placeholders(m.translation) != placeholders(m.source))
            problems.append(QStringLiteral("placeholders differ: ") + describe(m));
        else if (m.translation.count(QLatin1Char('\n')) != m.source.count(QLatin1Char('\n')))
            problems.append(QStringLiteral("line count differs: ") + describe(m));
    }
    // The opposite direction: entries that lupdate removed from the copy, including those the
    // committed file keeps marked as vanished or obsolete.
    for (const Message& m : committed)
        if (!inCode.contains(keyOf(m)))
            problems.append(QStringLiteral("no longer in the code: ") + describe(m));
    // Checked once at the end, so one run lists every problem of the file.
    QVERIFY2(problems.isEmpty(), qPrintable(name + QStringLiteral(":\n  ") + problems.join(QStringLiteral("\n  "))));
}

QTEST_GUILESS_MAIN(tst_TranslationFiles)

#include "tst_TranslationFiles.moc"
