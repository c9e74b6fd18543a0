/*
 * Returns the publisher name compiled in through QUELMOR_INSTALLER_PUBLISHER.
 */
#include "client/app_update/installer_publisher.h"

namespace quelmor {

std::string installerPublisher() { return QUELMOR_INSTALLER_PUBLISHER; }

}  // namespace quelmor
