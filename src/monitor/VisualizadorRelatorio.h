#pragma once
// TppViewer: the report page viewer of the preview window. It shows one page of a generated
// report at a time, in the window colour, on the shadow colour with a fixed space around it, at a
// zoom setting (the page's width, the whole page, or a percentage of its real size), and scrolls
// within the page.
//
// Thread: the user-interface thread. Does not own the report.

#include <QAbstractScrollArea>
#include <QString>

class TRelatorio;

class TppViewer : public QAbstractScrollArea {
    Q_OBJECT
  public:
    enum class TZoom { LarguraPagina, PaginaInteira, Percentual };

    explicit TppViewer(QWidget* parent = nullptr);

    TRelatorio* Report = nullptr;
    // Space around the page, in pixels.
    int Espaco = 30;

    // Generates the report into the viewer and shows its first page (the report's errors pass).
    void GeraRelatorio();
    bool Gerado() const;

    int AbsolutePageNo() const { return FPagina; }
    int PageCount() const;
    // Shows an absolute page; a number outside the report's pages changes nothing.
    void GotoPage(int pagina);
    void FirstPage() { GotoPage(1); }
    void PriorPage() { GotoPage(FPagina - 1); }
    void NextPage() { GotoPage(FPagina + 1); }
    void LastPage() { GotoPage(PageCount()); }

    TZoom ZoomSetting() const { return FZoom; }
    // The percentage of the page's real size on the screen (the zoom settings compute theirs).
    int ZoomPercentage() const;
    void DefineZoom(TZoom zoom, int percentual = 100);

    QString Status() const { return FStatus; }
    // Pixels per millimetre of paper at the current zoom.
    double Escala() const;

  signals:
    void PageChange();
    void StatusChange();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void AjustaBarras();
    void DefineStatus(const QString& texto);
    QRectF RetanguloPagina() const; // in viewport pixels

    int FPagina = 0;
    TZoom FZoom = TZoom::LarguraPagina;
    int FPercentual = 100;
    QString FStatus;
};
