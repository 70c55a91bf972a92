#pragma once
// The base windows of the program's dialogs and tool windows: the common
// look (dialog border, centred on the screen, a bottom panel with its buttons
// on the right) and the common OK and Cancel behaviour. Descendants put their
// controls into PanelGen2 and extend the hooks.
#include <QDialog>
#include <QFrame>

#include <functional>
#include <vector>

class QAction;
class QPushButton;

// The modal results, numbered as the program has always numbered them; a
// form that was not closed by a button keeps mrNone.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TGF_Form : public QDialog {
    Q_OBJECT
public:
    explicit TGF_Form(QWidget* parent = nullptr);

protected:
    // Runs each time the window is shown, after it was placed; descendants
    // call the base first. (Creation and destruction are the constructors'
    // and destructors' work.)
    virtual void FormShow() {}
    void showEvent(QShowEvent* event) override;
    // Whether the window is centred on its screen each time it shows.
    void UstawCentrowanie(bool centruj) { centruj_ = centruj; }
    void CentrujNaEkranie();

private:
    bool centruj_ = false;
};

// The panels and buttons shared by the OK/Cancel dialog and the information
// window.
class TGF_PanelePrzyciskow {
public:
    QFrame* PanelGen1 = nullptr; // the bottom panel
    QFrame* PanelGen2 = nullptr; // the descendant's area above it
};

class TGF_Dialog : public TGF_Form {
    Q_OBJECT
public:
    explicit TGF_Dialog(QWidget* parent = nullptr);

    QFrame* PanelGen1() const { return panele_.PanelGen1; }
    QFrame* PanelGen2() const { return panele_.PanelGen2; }
    QAction* A_OK() const { return aOk_; }
    QAction* A_Anuluj() const { return aAnuluj_; }
    QPushButton* cxButton2() const { return przyciskOk_; }
    QPushButton* cxButton1() const { return przyciskAnuluj_; }

public slots:
    // Closing the window by its frame cancels it.
    void reject() override;

protected:
    // Esc is the cancel button's key.
    void keyPressEvent(QKeyEvent* event) override;

private:
    TGF_PanelePrzyciskow panele_;
    QAction* aOk_;
    QAction* aAnuluj_;
    QPushButton* przyciskOk_;
    QPushButton* przyciskAnuluj_;
};

class TGF_Info : public TGF_Form {
    Q_OBJECT
public:
    explicit TGF_Info(QWidget* parent = nullptr);

    QFrame* PanelGen1() const { return panele_.PanelGen1; }
    QFrame* PanelGen2() const { return panele_.PanelGen2; }
    QAction* A_OK() const { return aOk_; }
    QPushButton* cxButton2() const { return przyciskOk_; }

public slots:
    void reject() override;

protected:
    // The one button is also the cancel button: Esc closes with OK.
    void keyPressEvent(QKeyEvent* event) override;

private:
    TGF_PanelePrzyciskow panele_;
    QAction* aOk_;
    QPushButton* przyciskOk_;
};

// The base of embedded picker frames.
class T_GFrame : public QFrame {
    Q_OBJECT
public:
    explicit T_GFrame(QWidget* parent = nullptr);

    QFrame* Panel_Full() const { return panelFull_; }
    // The frame's commands, empty in the base.
    const std::vector<QAction*>& ActionList() const { return actionList_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // A hook for descendants, empty in the base.
    virtual void Inicjuj() {}
    // Closes every database query the frame holds; its owner calls it before
    // the frame's data go away.
    virtual void ZamknijZapytania();
    // A query of the frame, by the operation that closes it.
    void DodajZapytanie(std::function<void()> zamknij) { zapytania_.push_back(std::move(zamknij)); }

protected:
    std::vector<QAction*> actionList_;

private:
    QFrame* panelFull_;
    bool readOnly_ = false;
    std::vector<std::function<void()>> zapytania_;
};
