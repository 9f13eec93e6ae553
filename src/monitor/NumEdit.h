#pragma once
// TNumEdit: a single-line edit for one number. While it has the focus it holds the number in the
// fixed format (digits, the module's decimal separator, at most Decimals decimals, a leading "-");
// without the focus it paints the value itself, with thousands separators when ShowSeparator. The
// keys it accepts keep the text a number: the sign toggles, the decimal separator jumps to the
// decimals, the decimals never grow past Decimals. A range, when set, keeps the focus until the
// value lies inside it.
//
// Thread: the user-interface thread.

#include <QLineEdit>

#include <cstdint>
#include <functional>

class TNumEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TNumEdit(QWidget* parent = nullptr);

    // Left, right (the default) or centre; used while editing and when painted.
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alinhamento);
    std::uint8_t Decimals() const { return FDecimals; }
    void SetDecimals(std::uint8_t decimais); // reformats the text
    bool ShowSeparator() const { return FShowSeparator; }
    void SetShowSeparator(bool mostra);

    // Reading parses the text; writing formats it (fixed format, Decimals decimals).
    long double Value() const;
    void SetValue(long double valor);

    // Both 0: no range check.
    long double MinValue = 0;
    long double MaxValue = 0;
    // Called when the focus tries to leave with the value outside the range (a beep when unset).
    std::function<void(TNumEdit*)> OnOutOfRange;

    // The owner's handlers: the focus came in / went out (after the range let it go), and a key was
    // pressed (return true when it handled the key, which then goes no further).
    std::function<void()> OnEnter;
    std::function<void()> OnExit;
    std::function<bool(int key, Qt::KeyboardModifiers modificadores)> OnKeyDown;

    // The value as painted without the focus.
    QString TextoExibido() const;
    // The value in the fixed format with Decimals decimals.
    QString TextoFixo(long double valor) const;

  protected:
    bool event(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    bool ForaDoIntervalo() const;
    // Handles one typed character; false when it was refused.
    bool DigitaCaractere(QChar c);
    void Recusa();

    Qt::Alignment FAlignment = Qt::AlignRight;
    std::uint8_t FDecimals = 2;
    bool FShowSeparator = true;
    bool FPrendeFoco = false;       // the range sent the focus back: the next focus-in is not a new entry
    bool FEntrouPeloClique = false; // the focus came with a mouse press still to be delivered
};
