#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltro {

// The records that the catalogue service's answers carry, fields in their declared
// order. The JSON key of each field is noted beside it; decoding is in
// model/catalogue_decoding.h.

// The envelope's status: `code` 0 means success, anything else a refusal whose
// `message` is meant for the user.
struct BaseModel {
    std::int64_t Code = 0;  // code
    std::string Message;    // message
};

// A whole answer: BaseModel's fields followed by the endpoint's payload.
template <typename T>
struct Envelope : BaseModel {
    T Data{};  // data
};

// One category of the catalogue; categories form a tree of two levels.
struct Category {
    std::int64_t Id = 0;      // id; sent back as module_id
    std::int64_t Turn = 0;    // turn
    std::string Detail;       // detail
    std::string Name;         // name: label as a sub-category
    std::string AppName;      // appName: label at the top level; empty hides it there
    std::int64_t Parent = 0;  // parent: 0 for a top-level category
};

// One add-on of the catalogue.
struct OnlineAddon {
    std::int64_t Id = 0;                // id
    std::int64_t TopicId = 0;           // topicId: the add-on's topic page
    std::int64_t DepandId = 0;          // depand_id
    std::string Path;                   // path: unsigned archive location
    std::int64_t InterfaceVersion = 0;  // interfaceVersion
    std::string Author;                 // author
    std::string Type;                   // type
    std::int64_t Version = 0;           // version: compared with Ferrule_Version
    std::int64_t CreateTime = 0;        // createTime: ms since the Unix epoch
    std::string Name;                   // name: also the folder's and the .toc file's name
    std::string Brief;                  // brief
    std::string Cover;                  // cover: poster URL without the size suffix
    std::int64_t Pv = 0;                // pv: popularity counter
    std::int64_t IsNice = 0;            // isNice: poster frame grade, 0 to 4
};

// The newest release of the application.
struct Update {
    std::int64_t Id = 0;           // id
    std::int64_t VersionCode = 0;  // versionCode
    std::string Comment;           // comment: release notes
    std::string DownloadUrl;       // downloadUrl
    std::string VersionName;       // versionName
    std::string WebUrl;            // webUrl: page that offers the new version
    std::int64_t CreateTime = 0;   // createTime
    std::int8_t ForceUp = 0;       // forceUp: non-zero makes the update mandatory
};

// One advertisement slot's content.
struct Advertisement {
    std::int64_t Id = 0;        // id
    std::int64_t AdType = 0;    // ad_type
    std::int64_t IsOnline = 0;  // is_online
    std::string Code;           // code: HTML fragment placed into the slot
    std::string Name;           // name
    std::string Source;         // source
    std::int64_t CreateAt = 0;  // create_at
};

using CategoryList = std::vector<Category>;
using OnlineAddonList = std::vector<OnlineAddon>;

}  // namespace veltro
