#pragma once

// The look of the window that must be in place before any QML loads: the
// bundled Manrope and icon fonts, Manrope as the application font, and the
// Material style. The colours live in Tavune.Ui's Theme, which TavuneApp
// hands to the style. Also makes the window's QML modules known to QML.
void tavuneTheme();
