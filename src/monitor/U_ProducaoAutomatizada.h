#pragma once
// The station window: the operator picks the line and the date, starts and stops the engine and
// watches the day's events.

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QLabel;

class TF_ProducaoAutomatizada : public QDialog {
    Q_OBJECT
public:
    explicit TF_ProducaoAutomatizada(QWidget* parent = nullptr);
    ~TF_ProducaoAutomatizada() override;

    QLineEdit* edtprogresso = nullptr; // status line
    QLineEdit* edtestacao = nullptr;   // workstation name

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
};

// The most recently created station window; cleared when that window is destroyed.
extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
