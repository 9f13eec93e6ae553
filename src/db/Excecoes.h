#pragma once
// The module's exception types. Failures the program does not expect travel as exceptions with
// Portuguese messages; whoever catches them shows Message() to the operator.

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString mensagem) : FMessage(std::move(mensagem)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A silent abort: filtered out before the error dialog, never shown.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// A text that is not a number or a date in the module's formats.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An error reported by the database server or by the connection. The message is the server's own
// text (what the error dialog translates); the statement and SQLSTATE are kept for diagnostics.
class EDatabaseError : public Exception {
public:
    EDatabaseError(QString mensagem, QString sqlState = {}, QString comando = {})
        : Exception(std::move(mensagem)), SqlState(std::move(sqlState)), Comando(std::move(comando)) {}
    QString SqlState;
    QString Comando;
};
