#pragma once
// The print preview's page panel: one page that the viewer printed onto a
// preview printer, shown on a white sheet with a shadow on a grey ground, in
// the proportions of the paper and with the printable area where it lies.
#include <QRect>
#include <QSize>
#include <QWidget>

#include <string>

#include "kernel/metafile.h"
#include "viewer/viewer.h"

// A viewer referred to, forgotten when it goes away.
class TGIS_ViewerReference : public TGIS_Subscriber {
public:
    ~TGIS_ViewerReference() override { Set(nullptr); }
    TGIS_Viewer* Get() const { return viewer_; }
    void Set(TGIS_Viewer* viewer)
    {
        if (viewer == viewer_)
            return;
        if (viewer_)
            viewer_->Unsubscribe(this);
        viewer_ = viewer;
        if (viewer_)
            viewer_->Subscribe(this);
    }
    void SubscribedUpdate() override {}
    void SubscribedDestroy() override { viewer_ = nullptr; }

private:
    TGIS_Viewer* viewer_ = nullptr;
};

class TGIS_ControlPrintPreview : public QWidget {
public:
    explicit TGIS_ControlPrintPreview(QWidget* parent = nullptr);
    ~TGIS_ControlPrintPreview() override;

    TGIS_Viewer* GIS_Viewer() const { return viewer_.Get(); }
    void SetGIS_Viewer(TGIS_Viewer* viewer) { viewer_.Set(viewer); }

    // Prints page `pageNumber` of the viewer onto a preview printer of the
    // application's printer and shows it; `status` receives the document title.
    virtual void Preview(int pageNumber, std::string& status);

    // The page shown is the last one (or the viewer shows nothing).
    bool LastPage() const { return lastPage_; }
    // As the preview printer reported them: the drawing size, the sheet and
    // the printable area on it, in screen pixels.
    QSize PageSize() const { return pageSize_; }
    QSize PaperSize() const { return paperSize_; }
    QRect PrintArea() const { return printArea_; }
    const TGIS_Metafile& Page() const { return page_; }
    // Where the sheet, its shadow and the page image lie now.
    QRect SheetRect() const;
    QRect ShadowRect() const;
    QRect ImageRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Layout();

    TGIS_ViewerReference viewer_;
    QWidget* shadow_ = nullptr;
    QWidget* sheet_ = nullptr;
    QWidget* image_ = nullptr;
    TGIS_Metafile page_;
    QSize pageSize_;
    QSize paperSize_{850, 1100};
    QRect printArea_;
    bool lastPage_ = false;
};
