#pragma once
// Buttons that drop down a window the program gives them, as the colour
// combos and the label-position combo of the ribbons do. A drop-down runs in
// three steps, each answered by the button's owner: DropDown (bind the window
// and load it), the window itself (SetDropDownWindow), and CloseUp once the
// window has closed again. Without a window the button opens its own default
// drop-down, when it has one.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QToolButton;

class DropDownWindowButton : public QWidget {
    Q_OBJECT
public:
    explicit DropDownWindowButton(QWidget* parent = nullptr);

    QToolButton* Button() const { return button_; }
    // The get-drop-down-window step; the window is shown under the button
    // and closes as its own kind of window closes (a popup by a click
    // outside it).
    void SetDropDownWindow(std::function<QWidget*()> window) { window_ = std::move(window); }
    // Drops down as a click on the button does.
    void OpenDropDown();
    // The window dropped down by this button and still open; nullptr when none.
    QWidget* OpenWindow() const { return open_; }

signals:
    void DropDown();
    void CloseUp();

protected:
    // Without a window of the owner's; nothing in the base.
    virtual void OpenDefaultDropDown() {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* button_;
    std::function<QWidget*()> window_;
    QPointer<QWidget> open_;
};

// A colour combo: the button shows a colour ($00BBGGRR, or a system colour
// $FF0000nn shown through the kernel's conversion) and its name.
class ColorDropDownButton : public DropDownWindowButton {
    Q_OBJECT
public:
    explicit ColorDropDownButton(QWidget* parent = nullptr);

    std::uint32_t Color() const { return color_; }
    // Shows the colour; emits nothing.
    void SetColor(std::uint32_t color);

protected:
    // The text shown beside the swatch; none in the base.
    virtual QString ColorText(std::uint32_t /*color*/) const { return {}; }

private:
    std::uint32_t color_ = 0;
};
