// URI text helpers shared by the asset server, the bridge's origin check
// and the drop target.
//
// Thread-safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vennic::uri {

// "%XX" escapes replaced by their bytes. A "%" not followed by two hex
// digits is kept as it is; "+" is not a space (paths, not form data).
[[nodiscard]] std::string percent_decode(std::string_view s);

// The local path of a "file:" URI ("file:///p", "file://localhost/p"),
// percent-decoded; nothing for another scheme, another host, a relative
// form or a path that decodes to a NUL byte.
[[nodiscard]] std::optional<std::string> file_uri_to_path(std::string_view uri);

// The local paths of a text/uri-list (lines split on CRLF or LF, "#"
// comment lines and blank lines skipped, URIs that name no local file
// dropped), in list order.
[[nodiscard]] std::vector<std::string> paths_from_uri_list(std::string_view list);

}  // namespace vennic::uri
