// messages.h: the library's messages to the user: an error report, a warning
// report and a Yes/No question, as lines on the host's display and Qt 5
// message boxes. Nothing in the library calls them; they are not exported and
// serve the host-side layer.
//
// A report always writes its line ("title: message", or the message alone for
// an empty title) with MGlobal::displayError or displayWarning; its modal box
// follows only when a box can be shown: the host's state query succeeds with
// kInteractive or kBaseUIMode, a QApplication exists and the call runs on its
// thread. Otherwise (batch, library application, no application object) no
// widget is made and the call returns at once with the answer noted below.
// Texts are shown as given: "%1" or "%2" in a title or message stay as they are.
//
// Threads: main thread only (Qt widgets and the host's display).
// Ownership: each call makes its box on its own stack and destroys it before
// returning; the width fix of askYesNo is owned by its timer and is dropped
// with the box.
#pragma once

#include <QPointer>
#include <QString>

class QMessageBox;

// True unless the host's state query succeeds with kInteractive (0) or
// kBaseUIMode (3).
bool isNonInteractive();

// Error line, then (when a box can be shown) a Critical box: with a title,
// window title and text = title and informative text = message; without, the
// message as text. An accept-role button (the default button) when
// acceptButtonText is not empty, an action-role button when actionButtonText
// is not empty. Returns whether the action button was clicked (with no action
// button: whether no button was). Closing the box's window clicks no button
// (it closes even a box with both buttons); Escape clicks Qt's escape button
// (a lone button), if any. False without a box.
bool reportError(const QString& title, const QString& message, const QString& acceptButtonText,
                 const QString& actionButtonText);

// Warning line, then (when a box can be shown) a Warning box as reportError's,
// with Qt's own OK button only.
void reportWarning(const QString& title, const QString& message);

// A Warning box with No and Yes (the default): window title and text = title,
// informative text = message; 100 ms after it opens it is fixed at 420 pixels
// wide. True unless No was clicked: closing the box's window clicks no button
// (true); Escape clicks No, as Qt has it (false).
// No display line. When no box can be shown, the default answer: true.
bool askYesNo(const QString& title, const QString& message);

// The one-shot timer callback of askYesNo: holds the box (weakly) and, when
// called, fixes its width at 420 pixels; nothing once the box is gone.
class fixMessageBoxWidth {
public:
    explicit fixMessageBoxWidth(QMessageBox* box);
    void operator()() const;

private:
    QPointer<QMessageBox> box_;
};
