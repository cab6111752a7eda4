#pragma once
// The model names an endpoint offers (GET …/models for both kinds of provider), for the
// suggestions of the Providers tab. Many local servers list nothing; free text stays allowed.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "providers.h"

namespace wordloom {

// More would not help anyone choose; longer names are not model names.
inline constexpr std::size_t kMaxListedModels = 1000;
inline constexpr std::size_t kMaxModelNameBytes = 256;

struct ModelList {
  std::vector<std::string> models;  // sorted, without repeats
  std::optional<std::string> error;
};

ModelList fetch_model_list(const ProviderTarget& target, HttpClient& client,
                           std::chrono::milliseconds timeout);

}  // namespace wordloom
