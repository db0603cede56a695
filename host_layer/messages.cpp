// messages.cpp: error, warning and Yes/No messages on the host's display and in Qt boxes.
#include "host_layer/messages.h"

#include <maya/MGlobal.h>
#include <maya/MQtUtil.h>
#include <maya/MStatus.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace {

const int kQuestionWidth = 420;
const int kWidthDelayMs = 100;

// "title: message", or the message alone. One substitution pass, so that a
// "%2" inside the title is not taken for the message's place.
QString displayLine(const QString& title, const QString& message)
{
    if (title.isEmpty())
        return message;
    return QString("%1: %2").arg(title, message);
}

// A box needs the host's interface, a QApplication (a widget without one
// aborts the process) and its thread.
bool canShowBox()
{
    if (isNonInteractive())
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app))
        return false;
    return QThread::currentThread() == app->thread();
}

// Closing the box's window (its title bar's close button) ends it with no
// button clicked. Left to Qt, a close reports the escape button (a lone
// button, or No beside Yes) as clicked, and is refused when the box has no
// escape button. Escape still clicks the escape button, as Qt has it.
class CloseIsNoAnswer : public QObject {
public:
    explicit CloseIsNoAnswer(QMessageBox* box) : box_(box) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != box_ || event->type() != QEvent::Close)
            return false;
        event->accept();
        box_->done(QDialog::Rejected);  // QMessageBox::closeEvent would set the clicked button
        return true;
    }

private:
    QMessageBox* box_;
};

void setTexts(QMessageBox& box, const QString& title, const QString& message)
{
    box.setWindowTitle(title);
    if (title.isEmpty()) {
        box.setText(message);
    } else {
        box.setText(title);
        box.setInformativeText(message);
    }
}

}  // namespace

bool isNonInteractive()
{
    MStatus status;
    const MGlobal::MMayaState state = MGlobal::mayaState(&status);
    if (!status)
        return true;
    return !(state == MGlobal::kInteractive || state == MGlobal::kBaseUIMode);
}

bool reportError(const QString& title, const QString& message, const QString& acceptButtonText,
                 const QString& actionButtonText)
{
    MGlobal::displayError(MQtUtil::toMString(displayLine(title, message)));
    if (!canShowBox())
        return false;
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    setTexts(box, title, message);
    if (!acceptButtonText.isEmpty())
        box.setDefaultButton(box.addButton(acceptButtonText, QMessageBox::AcceptRole));
    QPushButton* action = nullptr;
    if (!actionButtonText.isEmpty())
        action = box.addButton(actionButtonText, QMessageBox::ActionRole);
    CloseIsNoAnswer closing(&box);
    box.exec();
    return box.clickedButton() == action;
}

void reportWarning(const QString& title, const QString& message)
{
    MGlobal::displayWarning(MQtUtil::toMString(displayLine(title, message)));
    if (!canShowBox())
        return;
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    setTexts(box, title, message);
    box.exec();
}

bool askYesNo(const QString& title, const QString& message)
{
    if (!canShowBox())
        return true;
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(title);
    box.setInformativeText(message);
    QAbstractButton* no = box.addButton(QMessageBox::No);
    box.setDefaultButton(box.addButton(QMessageBox::Yes));
    // The box is the timer's context: if it is answered within the delay the
    // timer goes with it.
    QTimer::singleShot(kWidthDelayMs, Qt::PreciseTimer, &box, fixMessageBoxWidth(&box));
    CloseIsNoAnswer closing(&box);
    box.exec();
    return box.clickedButton() != no;
}

fixMessageBoxWidth::fixMessageBoxWidth(QMessageBox* box) : box_(box) {}

void fixMessageBoxWidth::operator()() const
{
    if (box_)
        box_->setFixedWidth(kQuestionWidth);
}
