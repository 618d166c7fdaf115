#pragma once

#include <string>

namespace veltro {

// The local configuration, kept between runs in the configuration file. An empty
// Token means that nobody is logged in.
struct Config {
    std::string UserName;  // user_name: the name typed at the last successful login
    std::string Token;     // token: the service's login token
    std::string
        LocalEXEPath;    // local_exe_path: the game application; its folder is the game folder
    std::string Server;  // server: the realm server chosen at the last game start

    bool operator==(const Config&) const = default;
};

}  // namespace veltro
