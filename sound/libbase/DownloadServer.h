#pragma once

#include <cstddef>
#include <string>

namespace tembrel
{
// The maker's download server: the sound-bank catalogue and archives come
// from it, and four visible texts name it, so both read this one value.
inline constexpr const char* downloadServerHost = "descargas.nivora.example";

inline constexpr std::size_t downloadServerHostLength = std::char_traits<char>::length (downloadServerHost);

// A NUL-terminated text of static lifetime, built at compile time.
template <std::size_t Size> struct FixedText
{
    char text[Size]{};

    constexpr const char* c_str() const { return text; }
};

// The host name between two literal parts, as one static text.
template <std::size_t BeforeSize, std::size_t AfterSize>
constexpr FixedText<BeforeSize - 1 + downloadServerHostLength + AfterSize>
withDownloadServerHost (const char (&before)[BeforeSize], const char (&after)[AfterSize])
{
    FixedText<BeforeSize - 1 + downloadServerHostLength + AfterSize> result{};
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < BeforeSize; ++i)
        result.text[n++] = before[i];
    for (std::size_t i = 0; i < downloadServerHostLength; ++i)
        result.text[n++] = downloadServerHost[i];
    for (std::size_t i = 0; i < AfterSize; ++i)
        result.text[n++] = after[i];
    return result;
}

// The Spanish texts that name the server; pass them to tr where they are shown.
inline constexpr auto downloadFromHostText =
    withDownloadServerHost ("Descarga el banco de sonido de Nivora desde ", " (unos 510 MB, una sola vez)");
inline constexpr auto searchingHostText = withDownloadServerHost ("Buscando los sonidos en ", "...");
inline constexpr auto cannotReachHostText =
    withDownloadServerHost ("No se puede conectar con ", ". Comprueba la conexión a internet.");
inline constexpr auto unreadableHostListText =
    withDownloadServerHost ("La lista de sonidos de ", " no se entiende. Prueba más tarde.");
} // namespace tembrel
