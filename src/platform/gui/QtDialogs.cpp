#include "platform/gui/QtDialogs.h"

#include "platform/TickGuard.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTreeView>
#include <memory>

namespace platform {

namespace {
QString titleOr(const QString& title) {
    return title.isEmpty() ? QApplication::applicationName() : title;
}

/// What a window manager draws in a title bar beside the title (icon, buttons, margins), pixels.
constexpr int kTitleBarExtra = 130;

/// The width a dialog needs to show title whole in its title bar (drawn bold by most window managers).
int titleRoom(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarExtra;
}
} // namespace

QWidget* QtDialogs::owner() const {
    // The active window alone is not enough: without a window manager nothing activates a window
    // that opens or is clicked, so a modal window may never be the active one; and between one
    // dialog closing and the next window being activated, none is.
    return m_owners.opener();
}

ModalShowWatch::ModalShowWatch() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

ModalShowWatch::~ModalShowWatch() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool ModalShowWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && TickGuard::inTick()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && widget->isModal())
            TickGuard::opening(QStringLiteral("modal window %1 \"%2\"")
                                   .arg(QString::fromLatin1(widget->metaObject()->className()), widget->windowTitle()));
    }
    return false;
}

int QtDialogs::showMsgBox(const QString& text, int style, const QString& title) {
    QMessageBox box(owner());
    box.setWindowTitle(titleOr(title));
    box.setText(text);

    switch (style & Msg::IconMask) {
    case Msg::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Msg::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Msg::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Msg::Information:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (style & Msg::ButtonMask) {
    case Msg::OKCancel:
        choices = {{QMessageBox::Ok, Msg::OK}, {QMessageBox::Cancel, Msg::Cancel}};
        break;
    case Msg::AbortRetryIgnore:
        choices = {{QMessageBox::Abort, Msg::Abort}, {QMessageBox::Retry, Msg::Retry}, {QMessageBox::Ignore, Msg::Ignore}};
        break;
    case Msg::YesNoCancel:
        choices = {{QMessageBox::Yes, Msg::Yes}, {QMessageBox::No, Msg::No}, {QMessageBox::Cancel, Msg::Cancel}};
        break;
    case Msg::YesNo:
        choices = {{QMessageBox::Yes, Msg::Yes}, {QMessageBox::No, Msg::No}};
        break;
    case Msg::RetryCancel:
        choices = {{QMessageBox::Retry, Msg::Retry}, {QMessageBox::Cancel, Msg::Cancel}};
        break;
    default:
        choices = {{QMessageBox::Ok, Msg::OK}};
        break;
    }
    QMessageBox::StandardButtons buttons;
    for (const auto& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    const int defaultIndex = (style & Msg::DefaultButton3) ? 2 : (style & Msg::DefaultButton2) ? 1 : 0;
    if (defaultIndex < static_cast<int>(choices.size()))
        box.setDefaultButton(choices[defaultIndex].button);
    // Wide enough for its title (a message box sizes itself to its text only). Last: setting the
    // icon or the buttons lays the box out anew.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleRoom(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& c : choices)
        if (c.button == pressed)
            return c.answer;
    // Closed with Esc or the window's close box: the cancel-like answer.
    return choices.size() > 1 ? choices.back().answer : Msg::OK;
}

std::optional<QString> QtDialogs::showInputBox(const QString& prompt, const QString& title,
                                           const QString& defaultText) {
    QInputDialog box(owner());
    box.setWindowTitle(titleOr(title));
    box.setLabelText(prompt);
    box.setInputMode(QInputDialog::TextInput);
    box.setTextEchoMode(QLineEdit::Normal);
    box.setTextValue(defaultText);
    box.sizeHint(); // the dialog lays out its controls when it is first measured
    if (QLayout* layout = box.layout())
        layout->addItem(new QSpacerItem(titleRoom(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue();
}

QtDialogs::QtDialogs() {
    // Made now, at the start, where no motor waits for the GUI thread: the first file dialog's
    // making (its widgets, the folder model, Qt's state read) took 50-150 ms of it.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) fileDialog();
}

QtDialogs::~QtDialogs() {
    // Qt writes the dialog's state now, at the end of the program, where no tick waits for it.
    delete m_fileDialog.data();
}

QFileDialog* QtDialogs::fileDialog() {
    if (!m_fileDialog) m_fileDialog = new QFileDialog(nullptr);
    return m_fileDialog;
}

QFileDialog* QtDialogs::makeFileDialog(QWidget* parent, const QString& title, const QString& start,
                                       const QString& filter, const QString& defaultSuffix, bool save) {
    auto* d = new QFileDialog(parent);
    prepareFileDialog(d, parent, title, start, filter, defaultSuffix, save);
    return d;
}

void QtDialogs::prepareFileDialog(QFileDialog* d, QWidget* parent, const QString& title, const QString& start,
                                  const QString& filter, const QString& defaultSuffix, bool save) {
    // Over its owner, as a dialog of that window (a parentless one between uses).
    d->setParent(parent, d->windowFlags() | Qt::Dialog);
    d->setWindowTitle(title);
    d->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension ("axisA") means the file with it ("axisA.mtr").
    d->setDefaultSuffix(defaultSuffix);
    d->setNameFilter(filter.isEmpty() ? QStringLiteral("All files (*)") : filter);
    // The folder to show and the name to offer, as a new dialog takes them from start.
    const QFileInfo startInfo(start);
    QString name;
    if (!start.isEmpty()) {
        if (startInfo.isDir()) {
            d->setDirectory(startInfo.absoluteFilePath());
        } else {
            d->setDirectory(startInfo.absolutePath());
            name = startInfo.fileName();
        }
    }
    // The name the last use chose is not offered again.
    if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->clear();
    if (!name.isEmpty()) d->selectFile(name);
    // The list shows every column whole: size, type and date as wide as they are, the name in the
    // rest of a dialog wide enough for them (on the screen).
    d->setViewMode(QFileDialog::Detail);
    if (auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        for (int column = 0; column < header->count(); ++column)
            header->setSectionResizeMode(column, column == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    QSize size = d->sizeHint().expandedTo(QSize(880, 480));
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    d->resize(size);
}

std::optional<QString> QtDialogs::runFileDialog(const QString& title, const QString& start, const QString& filter,
                                                const QString& defaultSuffix, bool save) {
    QFileDialog* d = fileDialog();
    // The kept dialog itself may still count as the active window after its last use.
    QWidget* parent = owner();
    if (parent == d || (parent && !parent->isVisible())) parent = nullptr;
    prepareFileDialog(d, parent, title, start, filter, defaultSuffix, save);
    const QPointer<QFileDialog> alive(d);
    const int answer = d->exec();
    if (!alive) return std::nullopt;
    const QStringList chosen = d->selectedFiles();
    // No window takes the dialog along when it closes (Qt would write its state then).
    d->setParent(nullptr, d->windowFlags() | Qt::Dialog);
    if (answer != QDialog::Accepted || chosen.isEmpty()) return std::nullopt;
    const QString name = chosen.constFirst();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

std::optional<QString> QtDialogs::showOpenFile(const QString& title, const QString& folder, const QString& filter,
                                               const QString& defaultSuffix) {
    return runFileDialog(title, folder, filter, defaultSuffix, false);
}

std::optional<QString> QtDialogs::showSaveFile(const QString& title, const QString& suggested, const QString& filter,
                                               const QString& defaultSuffix) {
    return runFileDialog(title, suggested, filter, defaultSuffix, true);
}

} // namespace platform
