/*
 * Qt Test checks for two widgets: parameterDialog, a modal message box with a label over OK and
 * Cancel buttons, and InteractiveSerialIO, a console form with a command line, a send button and a
 * read-only received-text view. Layout checks use cellOf, which finds a widget's grid cell by
 * object name and compares it as a Cell; the QTest::toString specialization prints a Cell when a
 * comparison fails. Each _data function feeds its test one row per run. Console tests watch the
 * sendMsg signal through a QSignalSpy, pass bytes to showReceivedText, then read back the view's
 * plain text and cursor.
 */
#include "app/interactiveserialio.h"
#include "widgets/parameterdialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

namespace {
// All four fields default to -1, so a widget that cannot be found yields a Cell that fails the
// comparison instead of crashing the test.
struct Cell {
    int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
    bool operator==(const Cell& o) const
    {
        return row == o.row && column == o.column && rowSpan == o.rowSpan
            && columnSpan == o.columnSpan;
    }
};

// Looks up the layout named "gridLayout" anywhere under form. It returns all -1 when the grid or
// the widget is missing, or when the widget is not in that grid (indexOf gives -1).
Cell cellOf(QWidget* form, const QString& object)
{
    auto* grid = form->findChild<QGridLayout*>("gridLayout");
    auto* w = form->findChild<QWidget*>(object);
    Cell c;
    if (!grid || !w)
        return c;
    const int index = grid->indexOf(w);
    if (index >= 0)
        grid->getItemPosition(index, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
    return c;
}
} // namespace

// Registering Cell lets it be a QTest data column in consoleLayout_data and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Cell)

namespace QTest {
// QTest calls this to print both sides of a failed Cell QCOMPARE, e.g. "1,1,1,2". QTest frees the
// returned string, so it must be heap-allocated with qstrdup.
template <> char* toString(const Cell& c)
{
    return qstrdup(QByteArray::number(c.row) + "," + QByteArray::number(c.column) + ","
                   + QByteArray::number(c.rowSpan) + "," + QByteArray::number(c.columnSpan));
}
} // namespace QTest

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    // parameterDialog
    void parameterDialogForm();
    void parameterDialogSizeLimits_data();
    void parameterDialogSizeLimits();
    void parameterDialogButtonsOnlyClose_data();
    void parameterDialogButtonsOnlyClose();
    void parameterDialogIsReused();

    // InteractiveSerialIO
    void consoleLayout_data();
    void consoleLayout();
    void consoleTexts();
    void sendsExactlyWhatIsTyped_data();
    void sendsExactlyWhatIsTyped();
    void receivedMessagesAppendInOrder();
    void receivedTextStopsAtZeroByte();
    void receivedTextNeverOverwritesSelection();
};

void DialogsTest::parameterDialogForm()
{
    QWidget owner;
    // The dialog's parent is the stack owner, whose destructor deletes it.
    auto* d = new parameterDialog(&owner);
    QCOMPARE(d->parent(), &owner);
    QCOMPARE(d->objectName(), QString("parameterDialog"));
    QCOMPARE(d->windowTitle(), QString("!!"));
    QVERIFY(d->isModal());
    // Size, minimum and maximum share the height 111, so the height is fixed and only the width
    // can range from 174 to 500.
    QCOMPARE(d->size(), QSize(212, 111));
    QCOMPARE(d->minimumSize(), QSize(174, 111));
    QCOMPARE(d->maximumSize(), QSize(500, 111));

    auto* label = d->findChild<QLabel*>("label");
    QVERIFY(label);
    QCOMPARE(label->text(), QString("Text Here"));
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QVERIFY(label->wordWrap());

    auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
    QVERIFY(box);
    QCOMPARE(box->orientation(), Qt::Horizontal);
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // Fields are row, column, rowSpan, columnSpan: label in row 0 and buttons in row 1 of a single
    // column.
    QCOMPARE(cellOf(d, "label"), (Cell{0, 0, 1, 1}));
    QCOMPARE(cellOf(d, "buttonBox"), (Cell{1, 0, 1, 1}));
}

void DialogsTest::parameterDialogSizeLimits_data()
{
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("result");
    QTest::newRow("taller and wider") << QSize(1000, 400) << QSize(500, 111);
    QTest::newRow("tiny") << QSize(10, 10) << QSize(174, 111);
    // Resize is clamped in each dimension: width 300 lies inside 174..500 and is kept, while
    // height 50 is raised to 111.
    QTest::newRow("width inside") << QSize(300, 50) << QSize(300, 111);
}

void DialogsTest::parameterDialogSizeLimits()
{
    QFETCH(QSize, asked);
    QFETCH(QSize, result);
    parameterDialog d;
    d.show();
    d.resize(asked);
    QCOMPARE(d.size(), result);
}

void DialogsTest::parameterDialogButtonsOnlyClose_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("result");
    // The button and the result are stored as int and converted back to StandardButton at the
    // lookup below.
    QTest::newRow("OK") << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected);
}

void DialogsTest::parameterDialogButtonsOnlyClose()
{
    QFETCH(int, button);
    QFETCH(int, result);
    QWidget owner;
    auto* d = new parameterDialog(&owner);
    d->setText("Number of samples must be an integer greater than zero");
    d->show();
    QVERIFY(d->isVisible());

    auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
    QPushButton* b = box->button(QDialogButtonBox::StandardButton(button));
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    // result() holds the DialogCode set by the button that closed the dialog.
    QCOMPARE(d->result(), result);
    // Still there for the next message.
    QCOMPARE(owner.findChild<parameterDialog*>(), d);
}

void DialogsTest::parameterDialogIsReused()
{
    parameterDialog d;
    auto* label = d.findChild<QLabel*>("label");
    d.setText("first");
    d.show();
    // Calling show on a dialog that is already visible just leaves it up with the label updated.
    d.setText("second message, long enough to need more than one line in the window");
    d.show();
    QVERIFY(d.isVisible());
    QCOMPARE(label->text(),
             QString("second message, long enough to need more than one line in the window"));
    // Even text that wraps onto several lines keeps the fixed height of 111.
    QCOMPARE(d.height(), 111);

    // Hidden between uses, shown again with the new text.
    d.hide();
    d.setText("third");
    d.show();
    QCOMPARE(label->text(), QString("third"));
}

void DialogsTest::consoleLayout_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("className");
    QTest::addColumn<Cell>("cell");
    // Each row gives the object name, the exact class reported by its metaObject, and its expected
    // grid cell.
    QTest::newRow("label_2") << "label_2"
                             << "QLabel" << Cell{0, 0, 1, 1};
    QTest::newRow("send_txt") << "send_txt"
                              << "QLineEdit" << Cell{0, 1, 1, 1};
    QTest::newRow("send_btn") << "send_btn"
                              << "QPushButton" << Cell{0, 2, 1, 1};
    QTest::newRow("label_3") << "label_3"
                             << "QLabel" << Cell{1, 0, 1, 1};
    // The received view spans two columns, under both the command line and the send button.
    QTest::newRow("receive_txt") << "receive_txt"
                                 << "QTextEdit" << Cell{1, 1, 1, 2};
}

void DialogsTest::consoleLayout()
{
    QFETCH(QString, object);
    QFETCH(QString, className);
    QFETCH(Cell, cell);
    InteractiveSerialIO console;
    auto* w = console.findChild<QWidget*>(object);
    QVERIFY(w);
    // className() is the most derived class, so a subclass of the expected widget would fail here.
    QCOMPARE(QString(w->metaObject()->className()), className);
    QCOMPARE(cellOf(&console, object), cell);
}

void DialogsTest::consoleTexts()
{
    InteractiveSerialIO console;
    QCOMPARE(console.objectName(), QString("InteractiveSerialIO"));
    QCOMPARE(console.windowTitle(), QString("Form"));
    QCOMPARE(console.size(), QSize(331, 239));
    QVERIFY(!console.parent());

    auto* command = console.findChild<QLabel*>("label_2");
    QCOMPARE(command->text(), QString("Command:"));
    // The command label is centred vertically next to the one-line field, while the received label
    // sits at the top beside the tall text view.
    QCOMPARE(command->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    auto* received = console.findChild<QLabel*>("label_3");
    QCOMPARE(received->text(), QString("Received:"));
    QCOMPARE(received->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignTop);
    QCOMPARE(console.findChild<QPushButton*>("send_btn")->text(), QString("send"));
    QVERIFY(console.findChild<QTextEdit*>("receive_txt")->isReadOnly());
}

void DialogsTest::sendsExactlyWhatIsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("command") << "SWEEP:FREQSTAR?$";
    QTest::newRow("spaces kept") << "  POWE:RF 1$  ";
    QTest::newRow("empty") << "";
    // A string built from UTF-8 bytes outside ASCII checks that the text is passed on without any
    // re-encoding.
    QTest::newRow("non-ASCII") << QString::fromUtf8("\xc2\xb5s \xe2\x82\xac");
}

// The "send" button and Enter in the line both send the text as it stands,
// with nothing added, and leave it in the line for resending.
void DialogsTest::sendsExactlyWhatIsTyped()
{
    QFETCH(QString, typed);
    InteractiveSerialIO console;
    auto* line = console.findChild<QLineEdit*>("send_txt");
    auto* button = console.findChild<QPushButton*>("send_btn");
    line->setText(typed);
    QSignalSpy sent(&console, &InteractiveSerialIO::sendMsg);

    QTest::mouseClick(button, Qt::LeftButton);
    // The button, Return and Enter each emit once, which gives the three signals counted below.
    QTest::keyClick(line, Qt::Key_Return);
    QTest::keyClick(line, Qt::Key_Enter);

    // Every emission carries the text unchanged, including leading and trailing spaces and the
    // empty string.
    QCOMPARE(sent.count(), 3);
    for (const QList<QVariant>& args : sent)
        QCOMPARE(args.at(0).toString(), typed);
    QCOMPARE(line->text(), typed);
}

void DialogsTest::receivedMessagesAppendInOrder()
{
    InteractiveSerialIO console;
    auto* view = console.findChild<QTextEdit*>("receive_txt");
    console.showReceivedText("STARTF:24.0:END\r\n");
    console.showReceivedText("STOPF:24.25:END\r\n");
    // An empty message adds nothing, not even a line break, as the expected text below shows.
    console.showReceivedText(QByteArray());
    // The bytes are read as UTF-8, so the expected text is built from the same bytes with
    // fromUtf8.
    console.showReceivedText(QByteArray("RAMP:\xc2\xb5:END\r\n"));

    // The terminator's carriage return and line feed make one line break.
    QCOMPARE(view->toPlainText(),
             QString::fromUtf8("STARTF:24.0:END\nSTOPF:24.25:END\nRAMP:\xc2\xb5:END\n"));
    // After appending, the view's cursor sits at the end with no selection.
    QVERIFY(view->textCursor().atEnd());
    QVERIFY(!view->textCursor().hasSelection());
}

void DialogsTest::receivedTextStopsAtZeroByte()
{
    InteractiveSerialIO console;
    auto* view = console.findChild<QTextEdit*>("receive_txt");
    // The length 15 is passed explicitly so the bytes after \x00 are kept: 5 for "DATA:", 2, 1 for
    // the zero byte, 1, and 6 for ":END\r\n".
    console.showReceivedText(QByteArray("DATA:\x01\x02\x00\x7f:END\r\n", 15));
    console.showReceivedText("TYPE:2:END\r\n");
    // Display stops at the zero byte, so \x7f and the terminator are dropped and the next message
    // continues on the same line right after \x02.
    QCOMPARE(view->toPlainText(), QString("DATA:\x01\x02TYPE:2:END\n"));
}

// A click or a selection in the received text must not decide where replies
// go, nor let a reply replace what the user selected.
void DialogsTest::receivedTextNeverOverwritesSelection()
{
    InteractiveSerialIO console;
    auto* view = console.findChild<QTextEdit*>("receive_txt");
    // These messages end in "\n" alone, and each still produces one line break.
    console.showReceivedText("RFPOW:1:END\n");
    console.showReceivedText("TYPE:2:END\n");

    QTextCursor c = view->textCursor();
    c.setPosition(0);
    // The anchor stays at 0 while the position moves to 5, which selects the first five
    // characters.
    c.setPosition(5, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    QCOMPARE(view->textCursor().selectedText(), QString("RFPOW"));

    console.showReceivedText("RAMP:1:END\n");
    // The new reply goes at the end of the text and the selected text is left intact; afterwards
    // the view's cursor sits at the end.
    QCOMPARE(view->toPlainText(), QString("RFPOW:1:END\nTYPE:2:END\nRAMP:1:END\n"));
    QVERIFY(view->textCursor().atEnd());
}

QTEST_MAIN(DialogsTest)
#include "test_dialogs.moc"
