/*
 * Holds the emoji table, the search over it and the list of recently used emoji. Everything in
 * memory names an emoji by its index in kTable, while the settings store the glyph text, and
 * ResolveRecent translates from the second to the first. Filter reads the recent list afresh from
 * the settings whenever the recent category is asked for; RememberRecent updates the settings and
 * brings the list in memory into line. That list is a single state shared by all callers in the
 * process.
 */
#include "editor/ui/emoji/emoji_table.h"

#include <algorithm>
#include <cwctype>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_settings.h"
#include "platform/text/case_map.h"

namespace emoji {

// The position of an entry is its identity for Filter, RememberRecent and their callers, and also
// its place in the grid, so inserting a row in the middle shifts the index of each one after it.
// Rows of one category need not be adjacent: entry 61 has category 3 among entries of category 6.
// Keywords have to be lower case, because Filter lowers the query but not the table. The last
// field is 1 to 6; 0 is reserved for the recent list.
const SEmojiEntry kTable[kCount] = {
    {L"\U0001F600", L"웃음 미소 행복", L"grinning smile happy", 1},  // 0
    {L"\U0001F602", L"기쁨 눈물 폭소", L"joy tears laugh", 1},  // 1
    {L"\U0001F970", L"사랑 하트눈 애정", L"love hearts adore", 1},  // 2
    {L"\U0001F60E", L"선글라스 멋짐 쿨", L"sunglasses cool", 1},  // 3
    {L"\U0001F914", L"생각 고민 궁금", L"thinking hmm", 1},  // 4
    {L"\U0001F62E", L"놀람 와 깜짝", L"surprised wow open mouth", 1},  // 5
    {L"\U0001F622", L"울음 슬픔 눈물", L"crying sad tear", 1},  // 6
    {L"\U0001F621", L"화남 분노 짜증", L"angry mad rage", 1},  // 7
    {L"\U00002764\U0000FE0F", L"하트 사랑 빨강", L"heart love red", 2},  // 8
    {L"\U0001F44D", L"좋아요 최고 엄지", L"thumbs up like good", 2},  // 9
    {L"\U0001F44E", L"싫어요 별로 나쁨", L"thumbs down dislike bad", 2},  // 10
    {L"\U0001F44F", L"박수 칭찬 짝짝", L"clap applause", 2},  // 11
    {L"\U0001F64F", L"기도 부탁 감사", L"pray please thanks", 2},  // 12
    {L"\U0001F4AA", L"근육 힘 강함", L"muscle strong flex", 2},  // 13
    {L"\U00002705", L"체크 완료 확인", L"check done ok", 3},  // 14
    {L"\U0000274C", L"엑스 틀림 취소", L"cross x wrong cancel", 3},  // 15
    {L"\U0001F923", L"빵터짐 데굴데굴 웃김", L"rofl laughing lol", 1},  // 16
    {L"\U0001F60D", L"반함 하트눈 사랑", L"heart eyes love", 1},  // 17
    {L"\U0001F62D", L"오열 통곡 엉엉", L"sob crying loudly", 1},  // 18
    {L"\U0001F92F", L"충격 머리폭발 대박", L"exploding head mind blown", 1},  // 19
    {L"\U0001F440", L"눈 보기 주목", L"eyes look watch", 2},  // 20
    {L"\U0001F449", L"오른쪽 가리킴 손가락", L"point right finger", 2},  // 21
    {L"\U0001F448", L"왼쪽 가리킴 손가락", L"point left finger", 2},  // 22
    {L"\U0001F44B", L"안녕 손인사 작별", L"wave hello bye", 2},  // 23
    {L"\U000026A0\U0000FE0F", L"경고 주의 위험", L"warning caution", 3},  // 24
    {L"\U00002757", L"느낌표 중요 강조", L"exclamation important", 3},  // 25
    {L"\U00002753", L"물음표 질문 궁금", L"question mark", 3},  // 26
    {L"\U0001F4A1", L"전구 아이디어 힌트", L"bulb idea hint", 3},  // 27
    {L"\U00002B50", L"별 즐겨찾기 중요", L"star favorite", 3},  // 28
    {L"\U0001F525", L"불 핫 인기", L"fire hot lit", 3},  // 29
    {L"\U0001F3AF", L"과녁 목표 명중", L"target bullseye goal", 3},  // 30
    {L"\U0001F4CC", L"압정 고정 핀", L"pushpin pin", 3},  // 31
    {L"\U0001F50D", L"돋보기 검색 찾기", L"magnifier search find", 3},  // 32
    {L"\U0000270F\U0000FE0F", L"연필 편집 쓰기", L"pencil edit write", 3},  // 33
    {L"\U0001F4CE", L"클립 첨부 집게", L"paperclip attach", 3},  // 34
    {L"\U0001F517", L"링크 주소 연결", L"link url chain", 3},  // 35
    {L"\U0001F4AC", L"말풍선 댓글 대화", L"speech balloon comment chat", 3},  // 36
    {L"\U0001F4DD", L"메모 노트 기록", L"memo note", 3},  // 37
    {L"\U0001F512", L"자물쇠 잠금 보안", L"lock secure", 3},  // 38
    {L"\U0001F514", L"종 알림 벨", L"bell notification", 3},  // 39
    {L"\U000026D4", L"진입금지 정지 멈춤", L"no entry stop", 3},  // 40
    {L"\U0001F6AB", L"금지 안됨 불가", L"prohibited forbidden", 3},  // 41
    {L"\U000027A1\U0000FE0F", L"오른쪽 화살표 다음", L"arrow right next", 4},  // 42
    {L"\U00002B05\U0000FE0F", L"왼쪽 화살표 이전", L"arrow left back", 4},  // 43
    {L"\U00002B06\U0000FE0F", L"위 화살표 위쪽", L"arrow up", 4},  // 44
    {L"\U00002B07\U0000FE0F", L"아래 화살표 아래쪽", L"arrow down", 4},  // 45
    {L"\U000021A9\U0000FE0F", L"되돌리기 실행취소 뒤로", L"return undo arrow back", 4},  // 46
    {L"\U0001F504", L"새로고침 반복 순환", L"refresh cycle repeat", 4},  // 47
    {L"\U00000031\U0000FE0F\U000020E3", L"1 일 하나 숫자", L"one 1 keycap", 5},  // 48
    {L"\U00000032\U0000FE0F\U000020E3", L"2 이 둘 숫자", L"two 2 keycap", 5},  // 49
    {L"\U00000033\U0000FE0F\U000020E3", L"3 삼 셋 숫자", L"three 3 keycap", 5},  // 50
    {L"\U00000034\U0000FE0F\U000020E3", L"4 사 넷 숫자", L"four 4 keycap", 5},  // 51
    {L"\U00000035\U0000FE0F\U000020E3", L"5 오 다섯 숫자", L"five 5 keycap", 5},  // 52
    {L"\U00000036\U0000FE0F\U000020E3", L"6 육 여섯 숫자", L"six 6 keycap", 5},  // 53
    {L"\U00000037\U0000FE0F\U000020E3", L"7 칠 일곱 숫자", L"seven 7 keycap", 5},  // 54
    {L"\U00000038\U0000FE0F\U000020E3", L"8 팔 여덟 숫자", L"eight 8 keycap", 5},  // 55
    {L"\U00000039\U0000FE0F\U000020E3", L"9 구 아홉 숫자", L"nine 9 keycap", 5},  // 56
    {L"\U0001F51F", L"10 십 열 숫자", L"ten 10 keycap", 5},  // 57
    {L"\U0001F389", L"파티 축하 폭죽", L"party popper tada celebrate", 6},  // 58
    {L"\U0001F3C6", L"트로피 우승 1등", L"trophy winner champion", 6},  // 59
    {L"\U0001F680", L"로켓 출시 발사", L"rocket launch", 6},  // 60
    {L"\U0001F4AF", L"백점 만점 완벽", L"hundred 100 points", 3},  // 61
    {L"\U00002728", L"반짝 빛남 새것", L"sparkles shine new", 6},  // 62
    {L"\U0001F388", L"풍선 파티 생일", L"balloon party", 6},  // 63
    {L"\U0001F605", L"식은땀 민망 긴장", L"sweat smile nervous", 1},  // 64
    {L"\U0001F609", L"윙크 장난 찡긋", L"wink", 1},  // 65
    {L"\U0001F634", L"잠 졸림 피곤", L"sleeping zzz tired", 1},  // 66
    {L"\U0001F973", L"파티얼굴 축하 신남", L"party face celebrate", 1},  // 67
    {L"\U0001F631", L"비명 공포 충격", L"scream fear shock", 1},  // 68
    {L"\U0001F644", L"눈굴림 어이없음 글쎄", L"eye roll whatever", 1},  // 69
    {L"\U0001F62C", L"어색 이모 찡그림", L"grimace awkward", 1},  // 70
    {L"\U0001F917", L"포옹 안아줘 따뜻", L"hug hugging warm", 1},  // 71
    {L"\U0000270B", L"손바닥 멈춰 하이파이브", L"hand stop raised", 2},  // 72
    {L"\U0001F91D", L"악수 거래 동의", L"handshake deal agree", 2},  // 73
    {L"\U0001F64C", L"만세 두손 환호", L"raised hands hooray", 2},  // 74
    {L"\U0000270C\U0000FE0F", L"브이 평화 승리", L"victory peace v", 2},  // 75
    {L"\U0001F44C", L"오케이 완벽 좋음", L"ok hand perfect", 2},  // 76
    {L"\U0001F91E", L"행운 기원 손가락", L"crossed fingers luck", 2},  // 77
    {L"\U0001F494", L"상처 이별 실연", L"broken heart", 2},  // 78
    {L"\U0001F499", L"파랑 하트 신뢰", L"blue heart", 2},  // 79
    {L"\U0001F49A", L"초록 하트 자연", L"green heart", 2},  // 80
    {L"\U0001F49B", L"노랑 하트 우정", L"yellow heart", 2},  // 81
    {L"\U0001F9E1", L"주황 하트 따뜻함", L"orange heart", 2},  // 82
    {L"\U00002714\U0000FE0F", L"체크표시 확인 정답", L"check mark tick", 3},  // 83
    {L"\U0000274E", L"엑스버튼 오답 취소", L"cross mark button x", 3},  // 84
    {L"\U0000203C\U0000FE0F", L"이중느낌표 강조 경고", L"double exclamation", 3},  // 85
    {L"\U00002049\U0000FE0F", L"물음느낌표 의문 놀람", L"interrobang exclamation question", 3},  // 86
    {L"\U0000267B\U0000FE0F", L"재활용 순환 환경", L"recycle", 3},  // 87
    {L"\U00002197\U0000FE0F", L"오른쪽위 화살표 대각선", L"arrow up right", 4},  // 88
    {L"\U00002198\U0000FE0F", L"오른쪽아래 화살표 대각선", L"arrow down right", 4},  // 89
    {L"\U00002199\U0000FE0F", L"왼쪽아래 화살표 대각선", L"arrow down left", 4},  // 90
    {L"\U00002196\U0000FE0F", L"왼쪽위 화살표 대각선", L"arrow up left", 4},  // 91
    {L"\U00002194\U0000FE0F", L"좌우 화살표 양방향", L"arrow left right", 4},  // 92
    {L"\U00002195\U0000FE0F", L"상하 화살표 위아래", L"arrow up down", 4},  // 93
    {L"\U000025B6\U0000FE0F", L"재생 삼각형 오른쪽", L"play triangle right", 4},  // 94
    {L"\U000025C0\U0000FE0F", L"되감기 삼각형 왼쪽", L"reverse triangle left", 4},  // 95
    {L"\U0001F53C", L"위 삼각형 버튼", L"up triangle button", 4},  // 96
    {L"\U0001F53D", L"아래 삼각형 버튼", L"down triangle button", 4},  // 97
    {L"\U0001F53A", L"빨간 삼각형 위", L"red triangle up", 4},  // 98
    {L"\U0001F53B", L"빨간 삼각형 아래", L"red triangle down", 4},  // 99
    {L"\U0001F534", L"빨간 원 동그라미", L"red circle", 4},  // 100
    {L"\U0001F7E0", L"주황 원 동그라미", L"orange circle", 4},  // 101
    {L"\U0001F7E1", L"노란 원 동그라미", L"yellow circle", 4},  // 102
    {L"\U0001F7E2", L"초록 원 동그라미", L"green circle", 4},  // 103
    {L"\U0001F535", L"파란 원 동그라미", L"blue circle", 4},  // 104
    {L"\U0001F7E3", L"보라 원 동그라미", L"purple circle", 4},  // 105
    {L"\U000026AB", L"검은 원 동그라미", L"black circle", 4},  // 106
    {L"\U000026AA", L"흰 원 동그라미", L"white circle", 4},  // 107
    {L"\U00000030\U0000FE0F\U000020E3", L"0 영 공 숫자", L"zero 0 keycap", 5},  // 108
    {L"\U00000023\U0000FE0F\U000020E3", L"샵 해시 우물정", L"hash number sign keycap", 5},  // 109
    {L"\U0000002A\U0000FE0F\U000020E3", L"별표 애스터리스크 곱하기", L"asterisk star keycap", 5},  // 110
    {L"\U0001F4F7", L"카메라 사진 촬영", L"camera photo", 6},  // 111
    {L"\U0001F5A5\U0000FE0F", L"모니터 데스크톱 컴퓨터", L"desktop monitor computer", 6},  // 112
    {L"\U0001F4BB", L"노트북 랩톱 컴퓨터", L"laptop computer", 6},  // 113
    {L"\U0001F4F1", L"휴대폰 스마트폰 전화", L"phone mobile smartphone", 6},  // 114
    {L"\U00002328\U0000FE0F", L"키보드 자판 입력", L"keyboard", 6},  // 115
    {L"\U0001F5B1\U0000FE0F", L"마우스 클릭 포인터", L"mouse click", 6},  // 116
    {L"\U0001F4C1", L"폴더 디렉터리 파일", L"folder directory", 6},  // 117
    {L"\U0001F4C2", L"열린폴더 폴더 열기", L"open folder", 6},  // 118
    {L"\U0001F4CA", L"막대그래프 차트 통계", L"bar chart graph", 6},  // 119
    {L"\U0001F4C8", L"상승 증가 성장", L"chart increasing up", 6},  // 120
    {L"\U0001F4C9", L"하락 감소 하향", L"chart decreasing down", 6},  // 121
    {L"\U0001F5D3\U0000FE0F", L"달력 날짜 일정", L"calendar date schedule", 6},  // 122
    {L"\U000023F0", L"알람 시계 시간", L"alarm clock time", 6},  // 123
    {L"\U0001F511", L"열쇠 비밀번호 키", L"key password", 6},  // 124
    {L"\U0001F527", L"렌치 도구 수리", L"wrench tool fix", 6},  // 125
    {L"\U00002699\U0000FE0F", L"톱니 설정 기어", L"gear settings", 6},  // 126
    {L"\U0001F9E9", L"퍼즐 조각 플러그인", L"puzzle piece plugin", 6},  // 127
    {L"\U0001F3AE", L"게임 컨트롤러 게임패드", L"game controller gamepad", 6},  // 128
    {L"\U0001F3B5", L"음악 음표 노래", L"music note song", 6},  // 129
};

namespace {

// The recent emoji as table indexes, without duplicates and at most kRecentKept of them. read
// tells whether the settings have been taken in at least once, which an empty list alone could not
// show.
struct RecentState {
  std::vector<int> indexes;
  bool read = false;
};
// Built at the first call, so it doesn't depend on the order in which static objects of other
// modules are set up.
RecentState& Recent() {
  static RecentState state;
  return state;
}

// Replaces the list in memory with the stored one. read is set even if nothing was stored, so an
// empty result counts as loaded.
void ReadRecentFromSettings() {
  std::vector<std::wstring> glyphs;
  editorsettings::LoadEmojiRecent(glyphs);
  ResolveRecent(glyphs);
  Recent().read = true;
}

}  // namespace

// Returns the number of matches and, if out is given, fills it with their table indexes; with a
// null out it only counts. Category 0 searches the recent list and keeps its order, 1 to 6 search
// that category in table order, and larger values search the whole table.
unsigned Filter(const std::wstring& query, unsigned category, std::vector<int>* out) {
  if (out) out->clear();
  std::size_t begin = 0, end = query.size();
  while (begin < end && std::iswspace(static_cast<wint_t>(query[begin]))) ++begin;
  while (end > begin && std::iswspace(static_cast<wint_t>(query[end - 1]))) --end;
  // Blanks at both ends are dropped and the rest is lowered, so "  Heart " searches for "heart". A
  // query of blanks alone becomes empty and matches every candidate.
  const std::wstring q = plat::SimpleLower(std::wstring_view(query).substr(begin, end - begin));
  std::vector<int> candidates;
  if (category == 0) {
    // Loaded on each call, so a change made to the stored list in the meantime shows up without
    // any notice being sent.
    ReadRecentFromSettings();
    candidates = Recent().indexes;
  } else {
    // A caller's -1 for all emoji arrives here as the largest unsigned value and passes the test
    // for more than 6, so each entry becomes a candidate.
    for (int i = 0; i < static_cast<int>(kCount); ++i)
      if (category > 6 || kTable[i].category == static_cast<int>(category)) candidates.push_back(i);
  }
  unsigned count = 0;
  for (int i : candidates) {
    const SEmojiEntry& e = kTable[i];
    // The query is looked for as one piece, anywhere in the keywords. "love heart" therefore finds
    // entry 2 (love hearts adore) but not entry 8 (heart love red), and "1" finds entry 48 as well
    // as 57 through its 10. Searching the glyph lets a pasted emoji find itself, and U+2764 alone
    // finds entry 8, whose glyph continues with U+FE0F.
    const bool match = q.empty() || std::wstring_view(e.keywordsKo).find(q) != std::wstring_view::npos ||
                       std::wstring_view(e.keywordsEn).find(q) != std::wstring_view::npos ||
                       std::wstring_view(e.glyph).find(q) != std::wstring_view::npos;
    if (!match) continue;
    ++count;
    if (out) out->push_back(i);
  }
  return count;
}

// Rebuilds the recent list from glyph texts in the order given. Texts that aren't in the table are
// dropped, and of duplicates the first one counts: rocket, an unknown text, red heart and rocket
// again give 60, 8. The comparison is exact, including a trailing U+FE0F.
void ResolveRecent(const std::vector<std::wstring>& glyphs) {
  std::vector<int>& list = Recent().indexes;
  list.clear();
  for (const std::wstring& g : glyphs) {
    // Counts resolved entries and not texts read, so unknown glyphs and duplicates don't use up
    // places.
    if (list.size() >= kRecentKept) break;
    for (int i = 0; i < static_cast<int>(kCount); ++i) {
      if (g != kTable[i].glyph) continue;
      if (std::find(list.begin(), list.end(), i) == list.end()) list.push_back(i);
      break;
    }
  }
}

// Puts the emoji at the front of the recent list; an index outside the table is ignored. If the
// settings hand back the updated list, that list is resolved and becomes the one in memory,
// otherwise the same move is made in memory alone.
void RememberRecent(int index) {
  if (index < 0 || index >= static_cast<int>(kCount)) return;
  std::vector<std::wstring> stored;
  editorsettings::PushEmojiRecent(kTable[index].glyph, &stored);
  if (!stored.empty()) {
    ResolveRecent(stored);
  } else {
    // The older entries must be in memory before the new one is added, because read is set at the
    // end and the list would then pass for complete.
    if (!Recent().read) ReadRecentFromSettings();
    std::vector<int>& list = Recent().indexes;
    // Removing the index before inserting it avoids a duplicate: 60, 8, 14 with 8 chosen again
    // becomes 8, 60, 14. The list can grow by one at most, and resize then drops the oldest entry
    // at the back.
    list.erase(std::remove(list.begin(), list.end(), index), list.end());
    list.insert(list.begin(), index);
    if (list.size() > kRecentKept) list.resize(kRecentKept);
  }
  Recent().read = true;
}

// Hands out the shared list itself without loading it, so it is empty until a Filter call for
// category 0, ResolveRecent or RememberRecent has filled it. Those calls also change it under a
// caller that keeps the reference.
const std::vector<int>& RecentIndexes() { return Recent().indexes; }

// The keys are ordered by category number, with 0 for recent and then the numbers used in kTable,
// so a new category needs its key at the matching place and a wider range check. Values outside 0
// to 6 get the label for all emoji.
std::wstring CategoryLabel(int category) {
  static const wchar_t* const kKeys[] = {L"Editor.EmojiCatRecent", L"Editor.EmojiCatFace",   L"Editor.EmojiCatPeople",
                                         L"Editor.EmojiCatSymbol", L"Editor.EmojiCatArrow",  L"Editor.EmojiCatNumber",
                                         L"Editor.EmojiCatObject"};
  if (category >= 0 && category <= 6) return editorlang::Lang(kKeys[category]);
  return editorlang::Lang(L"Editor.EmojiCatAll");
}

}  // namespace emoji
