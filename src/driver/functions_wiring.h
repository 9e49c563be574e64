// Connects the function library to library calls and the install log.
#pragma once

namespace ky {

void ConnectFunctionServices();

}  // namespace ky
