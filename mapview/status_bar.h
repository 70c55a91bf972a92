#pragma once
// The main window's status bar: panels of fixed widths from the left (the
// main window lays them out, the map manager writes zoom, coordinates and
// the selection count into the first three), and on the right the map
// manager's progress bar with its caption and its busy indicator.
#include <QProgressBar>
#include <QStatusBar>
#include <QString>

#include <vector>

class QLabel;

// A progress bar that shows a caption of its own in place of the
// percentage, whatever characters the caption holds.
class TPasekPostepu : public QProgressBar {
    Q_OBJECT

public:
    explicit TPasekPostepu(QWidget* parent = nullptr);
    void UstawPodpis(const QString& podpis);
    const QString& Podpis() const { return podpis_; }
    QString text() const override { return podpis_; }

private:
    QString podpis_;
};

class TPasekStatusu : public QStatusBar {
    Q_OBJECT

public:
    explicit TPasekStatusu(QWidget* parent = nullptr);

    // Appends a panel of that width; the bar takes the widget. Answers its
    // index.
    int DodajPanel(QWidget* panel, int width);
    // Appends a text panel.
    QLabel* DodajPanelTekstowy(int width);
    int LiczbaPaneli() const { return static_cast<int>(panele_.size()); }
    // Null outside the panels.
    QWidget* Panel(int index) const;
    // Writes the text when the panel exists and shows text; false otherwise.
    bool UstawTekstPanelu(int index, const QString& text);
    // The text of a text panel, empty otherwise.
    QString TekstPanelu(int index) const;

private:
    std::vector<QWidget*> panele_;
};
