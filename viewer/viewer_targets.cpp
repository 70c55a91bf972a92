// Paint targets of the viewer: which context is drawn into and how large its
// page is. The view's formulas (zoom to fit, visible extent) read them.
#include "viewer/viewer.h"

#include "kernel/bitmap.h"
#include "kernel/metafile.h"

// The pointer stays owned by the viewer or by whoever set printerContext_. It is null for
// gisPaintTargetNone and for a target whose context has not been made.
TGIS_GDI* TGIS_Viewer::GetPaintGDI()
{
    switch (paintTarget_) {
    case gisPaintTargetScreen: return screenGDI_.get();
    // A printer context that was handed in goes before the viewer's own one.
    case gisPaintTargetPrinter: return printerContext_ ? printerContext_ : printerGDI_.get();
    case gisPaintTargetBitmap: return targetGDI_.get();
    case gisPaintTargetCache: return cacheGDI_.get();
    case gisPaintTargetLabels: return labelsGDI_.get();
    case gisPaintTargetCharts: return chartsGDI_.get();
    case gisPaintTargetBlend: return blendGDI_.get();
    case gisPaintTargetExport:
        // An export has no context of its own: it takes the first that exists, in the order
        // screen, bitmap, metafile.
        if (screenGDI_)
            return screenGDI_.get();
        if (targetGDI_)
            return targetGDI_.get();
        return metafileGDI_.get();
    case gisPaintTargetMetafile: return metafileGDI_.get();
    case gisPaintTargetNone: break;
    }
    return nullptr;
}

int TGIS_Viewer::PageSizeOf(TGIS_PaintTarget target, bool width)
{
    switch (target) {
    case gisPaintTargetPrinter: return width ? printerPageSize_.width() : printerPageSize_.height();
    case gisPaintTargetBitmap:
        // A missing bitmap gives a page of 0, not the size of the client area.
        if (!targetBitmap_)
            return 0;
        return width ? targetBitmap_->Width() : targetBitmap_->Height();
    case gisPaintTargetCache:
    case gisPaintTargetLabels:
    case gisPaintTargetCharts:
        // These layers are as large as the target they are made for. An outer target that is
        // itself one of the three would lead back to this case, so the client size answers
        // instead.
        if (outerTarget_ == gisPaintTargetNone || outerTarget_ == gisPaintTargetCache ||
            outerTarget_ == gisPaintTargetLabels || outerTarget_ == gisPaintTargetCharts)
            break;
        return PageSizeOf(outerTarget_, width);
    case gisPaintTargetBlend:
        if (blendTarget_ == gisPaintTargetNone || blendTarget_ == gisPaintTargetBlend)
            break;
        return PageSizeOf(blendTarget_, width);
    case gisPaintTargetExport: return width ? exportSize_.width() : exportSize_.height();
    case gisPaintTargetMetafile:
        if (!metafile_)
            return 0;
        return width ? metafile_->Width() : metafile_->Height();
    case gisPaintTargetScreen:
    case gisPaintTargetNone: break;
    }
    return width ? ClientWidth() : ClientHeight();
}

int TGIS_Viewer::GetPageWidth() { return PageSizeOf(paintTarget_, true); }

int TGIS_Viewer::GetPageHeight() { return PageSizeOf(paintTarget_, false); }

// Printer, bitmap, export and metafile always give the whole page. The others give the clip
// rectangle of their context, or the page when there is no context. Only the printer's rectangle
// heeds withOffset.
QRect TGIS_Viewer::GetPaintRect(bool withOffset)
{
    switch (paintTarget_) {
    case gisPaintTargetPrinter: {
        QRect r(0, 0, GetPageWidth(), GetPageHeight());
        if (withOffset)
            r.translate(pageOffset_.X, pageOffset_.Y);
        return r;
    }
    case gisPaintTargetBitmap:
    case gisPaintTargetExport:
    case gisPaintTargetMetafile: return QRect(0, 0, GetPageWidth(), GetPageHeight());
    default: break;
    }
    if (TGIS_GDI* gdi = GetPaintGDI()) {
        QRect r;
        gdi->GetClipRect(r);
        return r;
    }
    return QRect(0, 0, GetPageWidth(), GetPageHeight());
}
