/*
 * Finds the editor's widgets by object name, sends them key and mouse events, and keeps one test's
 * files, password and output apart from the next one's. A test runs start(), writes INI files if
 * it needs them, calls open(), then types and clicks, and ends with finish(). open() must come
 * before typeErp() and label(), which work on the current editor. The capture spans start() to
 * finish(), so the editor's destruction falls inside it.
 */
#include "EditorHarness.h"

#include "ConnectionSettings.h"
#include "ErpSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

QLineEdit* field(QWidget* root, const char* name)
{
    auto* edit = root->findChild<QLineEdit*>(QLatin1String(name));
    if (!edit)
        qFatal("no line edit %s", name);
    return edit;
}

void type(QLineEdit* field, const QString& text)
{
    // The old text goes even when `text` is empty: selecting and Backspace clear the field, and
    // keyClicks then sends nothing.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

void click(QWidget* root, const char* name)
{
    auto* button = root->findChild<QPushButton*>(QLatin1String(name));
    if (!button)
        qFatal("no button %s", name);
    QTest::mouseClick(button, Qt::LeftButton);
}

CapturedOutput::CapturedOutput()
{
    char path[] = "/tmp/labelimport-output.XXXXXX";
    m_file = mkstemp(path);
    if (m_file < 0)
        qFatal("cannot capture the output");
    m_path = path; // removed once closed: Windows removes no open file
    // Text buffered before the capture has to leave for the real descriptors now; flushed after
    // dup2, it would land in the file.
    std::fflush(stdout);
    std::fflush(stderr);
    m_savedOut = dup(1);
    m_savedErr = dup(2);
    dup2(m_file, 1);
    dup2(m_file, 2);
}

CapturedOutput::~CapturedOutput()
{
    finish();
}

QByteArray CapturedOutput::finish()
{
    // A second call, such as the destructor's after an explicit finish(), returns the stored text
    // and touches no descriptor.
    if (m_file < 0)
        return m_text;
    // Flushed while 1 and 2 still point at the file, or the last buffered lines would miss m_text.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(m_savedOut, 1);
    dup2(m_savedErr, 2);
    close(m_savedOut);
    close(m_savedErr);
    // Writing left the file offset at the end, so reading needs a rewind first.
    lseek(m_file, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = read(m_file, buffer, sizeof buffer)) > 0;)
        m_text.append(buffer, n);
    close(m_file);
    unlink(m_path.constData());
    m_file = -1;
    if (write(2, m_text.constData(), m_text.size()) < 0)
        std::perror("captured output");
    return m_text;
}

EditorFixture::EditorFixture(QStringList secrets) : m_secrets(std::move(secrets))
{
    ini = m_dir.filePath(QStringLiteral("labelimport.ini"));
    machineIni = m_dir.filePath(QStringLiteral("machine/labelimport.ini"));
}

void EditorFixture::start()
{
    QFile::remove(ini);
    QDir(QFileInfo(machineIni).absolutePath()).removeRecursively();
    m_iniWritten.clear();
    store.remove(CredentialStore::ErpPasswordKey);
    messages.shown.clear();
    messages.asked.clear();
    messages.answers.clear();
    m_output = std::make_unique<CapturedOutput>();
}

void EditorFixture::finish()
{
    // The editor goes first so that whatever its destructor prints is still captured and checked.
    editor.reset();
    const QByteArray output = m_output->finish();
    m_output.reset();
    for (const QString& secret : std::as_const(m_secrets)) {
        QVERIFY2(!output.contains(secret.toUtf8()), "a password in the program's output");
        QVERIFY2(m_iniWritten.contains(secret) || !iniText().contains(secret),
                 "a password in the INI file");
        for (const auto& shown : std::as_const(messages.shown))
            QVERIFY2(!shown.text.contains(secret), qPrintable(shown.text));
    }
}

SettingsEditor* EditorFixture::open(bool machineWide)
{
    // make_unique alone would build the new editor while the old one still lived; the reset ends
    // the old one first.
    editor.reset();
    editor = std::make_unique<SettingsEditor>(
        machineWide ? ConnectionSettings::machineWide(machineIni, QString())
                    : ConnectionSettings(ini, machineIni, QString()),
        store, messages);
    return editor.get();
}

void EditorFixture::writeMachineIni(const QString& text)
{
    QVERIFY(QDir().mkpath(QFileInfo(machineIni).absolutePath()));
    QFile file(machineIni);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QString EditorFixture::machineIniText() const
{
    QFile file(machineIni);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void EditorFixture::writeIni(const QString& text)
{
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    m_iniWritten = text;
}

QString EditorFixture::iniText() const
{
    QFile file(ini);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void EditorFixture::typeErp(const QString& setting)
{
    const ErpSetting erp = ErpSetting::split(setting);
    type(field(editor.get(), "erpHost"), erp.host);
    type(field(editor.get(), "erpPort"), erp.port);
    type(field(editor.get(), "erpRest"), erp.rest);
}

QString EditorFixture::label(const char* name) const
{
    return editor->findChild<QLabel*>(QLatin1String(name))->text();
}
