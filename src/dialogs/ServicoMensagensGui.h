#pragma once
// The interactive message service: warnings as a standard warning box, every other kind as the
// dialog's own modal display (a plain box when the caller has none). Notices go to one non-modal
// standard message window, handed to the user-interface thread without waiting.

#include "ServicoMensagens.h"

class TServicoMensagensGui : public IServicoMensagens {
  public:
    TRespostaMensagem Mostra(const TMensagem& m, const std::function<TRespostaMensagem()>& exibe) override;
    void Avisa(const TMensagem& m) override;
};
