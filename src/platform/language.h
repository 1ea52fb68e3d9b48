#pragma once

#include <QString>

// The language of the interface. The texts are written in Russian in the
// sources; the other languages come from the translations bundled under
// :/i18n, and Qt's own texts (dialogs, standard buttons) from the
// translations installed with Qt.
namespace language {
inline const QString russian = QStringLiteral("ru");
inline const QString english = QStringLiteral("en");

// `code` when the program speaks it, else Russian.
[[nodiscard]] QString known(const QString& code);
// Makes `code` (through known()) the language of every text translated
// from now on, the program's and Qt's. Views already shown follow once
// their engine retranslates.
void use(const QString& code);
// The language last given to use(); Russian before any.
[[nodiscard]] QString current();
} // namespace language
