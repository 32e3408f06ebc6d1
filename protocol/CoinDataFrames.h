// SPDX-License-Identifier: GPL-3.0-or-later
// The coin-data image written into the acceptor: two trained banks of six coin channels for
// Russian 1, 2, 5 and 10 rouble coins of the 1997-2009 and the 2009 issue, with the pulse count of
// each channel, and further device data that is sent unchanged. Each entry is the stored text of
// one frame; a run sends them in this order.
//
//   0..84    memory writes, addresses 0x00..0x54 (bank A 0x00..0x29, bank B 0x2A..0x53, 0x54)
//   85       block end
//   86..123  memory writes, addresses 0x56..0x7B
//   124      block end
//   125..185 memory writes, addresses 0x80..0xBC
//   186      block end
//
// The table is checked when CoinDataFrames.cpp is compiled: a mistyped entry does not build.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace lirandol {

inline constexpr std::size_t kCoinDataFrameCount = 187;

inline constexpr std::array<std::string_view, kCoinDataFrameCount> CoinDataFrames = {
    "820055D2A9", "82015514EC", "82025521FA", "82035521FB", "8204550FEA", "820555310D",
    "82065501DE", "8207552806", "8208551BFA", "8209553414", "820A553415", "820B550FF1",
    "820C553114", "820D5502E6", "820E55D1B6", "820F552208", "82105514FB", "82115514FC",
    "8212550FF8", "821355311B", "82145508F3", "821555FEEA", "8216551805", "8217553E2C",
    "8218553E2D", "8219550FFF", "821A553122", "821B5508FA", "821C552B1E", "821D551F13",
    "821E55281D", "821F55281E", "8220550A01", "822155271F", "82225504FD", "8223553F39",
    "8224551F1A", "8225552824", "8226552825", "8227550A08", "8228552726", "8229550404",
    "822A55C3C4", "822B551416", "822C55181B", "822D55181C", "822E550E13", "822F553137",
    "8230550108", "8231550D15", "8232551B24", "823355202A", "823455202B", "8235550E1A",
    "823655313E", "8237550210", "823855C9D8", "8239552232", "823A551425", "823B551426",
    "823C550E21", "823D553145", "823E55081D", "823F55051B", "8240551930", "824155465E",
    "824255465F", "8243550E28", "824455314C", "8245550824", "8246552B48", "8247551F3D",
    "8248552847", "8249552848", "824A550A2B", "824B552749", "824C550427", "824D553F63",
    "824E551F44", "824F55284E", "825055284F", "8251550A32", "8252552750", "825355042E",
    "82545581AC", "890102038F", "825655012E", "825755012F", "8258550130", "8259550131",
    "825A550132", "825B550133", "825C556497", "825D550135", "825E550136", "825F550036",
    "8260557BB2", "826155023A", "826255C902", "826355023C", "82645589C4", "826555023E",
    "8266550E4B", "8267550240", "8268552F6E", "8269550343", "826A550142", "826B550042",
    "826C5560A3", "826D550246", "826E55C90E", "826F550248", "8270558AD1", "827155024A",
    "827255145D", "827355024C", "8274552F7A", "827555034F", "827655014E", "827755004E",
    "8278550453", "8279553484", "827A556BBC", "827B553D8F", "890102038F", "8280550057",
    "828155FF57", "828255FF58", "828355FF59", "828455FF5A", "82855577D3", "82865577D4",
    "828755EE4C", "828855EE4D", "828955EE4E", "828A55CE2F", "828B5577D9", "828C5577DA",
    "828D55187C", "828E55167B", "828F551177", "829055056C", "8291550068", "8292550069",
    "8293551882", "8294551681", "829555117D", "8296550572", "829755006E", "829855006F",
    "8299550777", "829A550071", "829B551284", "829C550073", "829D550074", "829E550075",
    "829F55077D", "82A0550077", "82A155128A", "82A2550079", "82A355007A", "82A455007B",
    "82A555007C", "82A655007D", "82A755007E", "82A855007F", "82A9550080", "82AA550081",
    "82AB550082", "82AC550083", "82AD550084", "82AE550085", "82AF550086", "82B0550087",
    "82B1550088", "82B2550089", "82B355008A", "82B455008B", "82B555008C", "82B655008D",
    "82B755008E", "82B855008F", "82B9550090", "82BA550091", "82BB550092", "82BC550093",
    "890102038F",
};

// Number of entries: 187.
constexpr std::size_t CoinDataFrameCount() {
    return CoinDataFrames.size();
}

// The ten-character text at a position from 0 to 186; std::out_of_range past the end.
std::string_view CoinDataFrameAt(std::size_t position);

}  // namespace lirandol
