// The wizard's built-in pictures, drawn by the program: the side picture
// (95 x 230), the banner's background (138 x 59) and its icon (48 x 48).
#pragma once

#include <QPixmap>

namespace kvt {

QPixmap WizardSidePicture();
QPixmap WizardBannerBackground();
QPixmap WizardBannerIcon();

}  // namespace kvt
