<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko" sourcelanguage="en">
<context>
    <name>BackupTexts</name>
    <message>
        <source>No file of this recording on the card.</source>
        <translation>카드에서 이 녹화의 파일을 찾을 수 없습니다.</translation>
    </message>
    <message>
        <source>The recording is no longer on the card.</source>
        <translation>녹화 파일이 카드에 없습니다.</translation>
    </message>
    <message>
        <source>The recording cannot be read.</source>
        <translation>녹화 파일을 읽을 수 없습니다.</translation>
    </message>
    <message>
        <source>The target folder does not exist.</source>
        <translation>저장 폴더가 없습니다.</translation>
    </message>
    <message>
        <source>The target folder is not writable.</source>
        <translation>저장 폴더에 쓸 수 없습니다.</translation>
    </message>
    <message>
        <source>The target disk is full.</source>
        <translation>디스크 공간이 부족합니다.</translation>
    </message>
    <message>
        <source>The target path is too long.</source>
        <translation>저장 경로가 너무 깁니다.</translation>
    </message>
    <message>
        <source>The copy could not be written.</source>
        <translation>녹화를 저장할 수 없습니다.</translation>
    </message>
    <message>
        <source>
The backup failed.
</source>
        <translation>
녹화 저장에 실패했습니다.
</translation>
    </message>
    <message>
        <source>Backing up</source>
        <translation>녹화 저장 중</translation>
    </message>
    <message>
        <source>A file of that name is already in the target folder.</source>
        <translation>저장 폴더에 같은 이름의 파일이 이미 있습니다.</translation>
    </message>
    <message>
        <source>The target is the recording itself.</source>
        <translation>저장할 곳이 원본 녹화 파일입니다.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>녹화 저장을 취소했습니다</translation>
    </message>
    <message>
        <source>A backup is running. Wait for it to end or cancel it.</source>
        <translation>녹화 저장이 진행 중입니다. 끝날 때까지 기다리거나 취소하십시오.</translation>
    </message>
</context>
<context>
    <name>CaptureTool</name>
    <message>
        <source>
The screen has been captured 
Capture location: </source>
        <translation>
화면이 캡처되었습니다 
캡처 위치: </translation>
    </message>
    <message>
        <source>
The screen has been captured.
Capture location:
</source>
        <translation>
화면이 캡처되었습니다.
캡처 위치 :
</translation>
    </message>
    <message>
        <source>
The screen could not be captured.
Cannot write to:
</source>
        <translation>
화면을 캡처하지 못했습니다.
저장할 수 없는 위치:
</translation>
    </message>
    <message>
        <source>
The capture location&apos;s path is too long.
Nothing was captured.</source>
        <translation>
캡처 위치의 경로가 너무 깁니다.
캡처하지 않았습니다.</translation>
    </message>
    <message>
        <source>The capture function is not available on the 
</source>
        <extracomment>The same in every language.</extracomment>
        <translation>The capture function is not available on the 
</translation>
    </message>
    <message>
        <source>
The capture function is not available on the 
</source>
        <extracomment>The same in every language.</extracomment>
        <translation>
The capture function is not available on the 
</translation>
    </message>
    <message>
        <source> path</source>
        <extracomment>After a refusal and its location; the same in every language.</extracomment>
        <translation> path</translation>
    </message>
</context>
<context>
    <name>KeyTable</name>
    <message>
        <source>Space</source>
        <translation>스페이스</translation>
    </message>
    <message>
        <source>Play or pause</source>
        <translation>재생/일시정지</translation>
    </message>
    <message>
        <source>Back 5 seconds</source>
        <translation>5초 뒤로</translation>
    </message>
    <message>
        <source>Forward 5 seconds</source>
        <translation>5초 앞으로</translation>
    </message>
    <message>
        <source>Back 10 seconds</source>
        <translation>10초 뒤로</translation>
    </message>
    <message>
        <source>Forward 10 seconds</source>
        <translation>10초 앞으로</translation>
    </message>
    <message>
        <source>One frame back (pauses)</source>
        <translation>한 프레임 뒤로 (일시정지)</translation>
    </message>
    <message>
        <source>One frame forward (pauses)</source>
        <translation>한 프레임 앞으로 (일시정지)</translation>
    </message>
    <message>
        <source>Slower</source>
        <translation>느리게</translation>
    </message>
    <message>
        <source>Faster</source>
        <translation>빠르게</translation>
    </message>
    <message>
        <source>Previous recording</source>
        <translation>이전 영상</translation>
    </message>
    <message>
        <source>Next recording</source>
        <translation>다음 영상</translation>
    </message>
    <message>
        <source>Start of the recording</source>
        <translation>영상 처음으로</translation>
    </message>
    <message>
        <source>Channel 1 alone</source>
        <translation>채널 1만 보기</translation>
    </message>
    <message>
        <source>Channel 2 alone</source>
        <translation>채널 2만 보기</translation>
    </message>
    <message>
        <source>Channel 3 alone</source>
        <translation>채널 3만 보기</translation>
    </message>
    <message>
        <source>Channel 4 alone</source>
        <translation>채널 4만 보기</translation>
    </message>
    <message>
        <source>All channels</source>
        <translation>모든 채널 보기</translation>
    </message>
    <message>
        <source>Full-screen video (and back)</source>
        <translation>영상 전체 화면 (다시 누르면 해제)</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>캡처</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>음소거</translation>
    </message>
    <message>
        <source>Volume up</source>
        <translation>음량 크게</translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation>음량 작게</translation>
    </message>
    <message>
        <source>In mark of the clip</source>
        <translation>클립 시작 지점</translation>
    </message>
    <message>
        <source>Out mark of the clip</source>
        <translation>클립 끝 지점</translation>
    </message>
    <message>
        <source>Export a clip</source>
        <translation>클립 내보내기</translation>
    </message>
    <message>
        <source>Leave full screen, else clear the marks</source>
        <translation>전체 화면 해제, 아니면 지점 지우기</translation>
    </message>
    <message>
        <source>Keyboard keys</source>
        <translation>키보드 단축키</translation>
    </message>
    <message>
        <source>Any key or click closes this.</source>
        <translation>아무 키나 누르거나 클릭하면 닫힙니다.</translation>
    </message>
    <message>
        <source>This key help</source>
        <translation>키 도움말</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Play/Pause</source>
        <translation>재생/일시정지</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>정지</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>이전 영상</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>다음 영상</translation>
    </message>
    <message>
        <source>- 10sec</source>
        <translation>10초 전</translation>
    </message>
    <message>
        <source>+ 10sec</source>
        <translation>10초 후</translation>
    </message>
    <message>
        <source>Slow</source>
        <translation>느리게</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>빠르게</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>캡처</translation>
    </message>
    <message>
        <source>Rear Cam Flip</source>
        <translation>후방 좌우반전</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>녹화 저장</translation>
    </message>
    <message>
        <source>Speed/G-Sensor</source>
        <translation>속도/G-센서</translation>
    </message>
    <message>
        <source>All</source>
        <translation>전체녹화</translation>
    </message>
    <message>
        <source>Driving</source>
        <translation>상시녹화</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>충격녹화</translation>
    </message>
    <message>
        <source>Parking</source>
        <translation>주차녹화</translation>
    </message>
    <message>
        <source>FileList</source>
        <translation>파일 목록</translation>
    </message>
    <message>
        <source>Read Manual</source>
        <translation>설명서 보기</translation>
    </message>
    <message>
        <source>Export clip</source>
        <translation>클립 내보내기</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>음소거</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>음량</translation>
    </message>
</context>
<context>
    <name>ViewTexts</name>
    <message>
        <source>The program is already running.</source>
        <translation>The program is already running.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Are you sure you want to quit ?</source>
        <translation>종료하시겠습니까?</translation>
    </message>
    <message>
        <source>The item is being loaded.</source>
        <translation>항목을 불러오고 있습니다.</translation>
    </message>
    <message>
        <source>

It cannot be changed during playback.</source>
        <translation>

재생 중에는 변경 할 수 없습니다.</translation>
    </message>
    <message>
        <source>

Please wait.</source>
        <translation>

잠시만 기다려 주세요.</translation>
    </message>
    <message>
        <source>

%1 recording files could not be listed.</source>
        <extracomment>The notice text begins with two line breaks, as every notice does.</extracomment>
        <translation>

녹화 파일 %1개를 목록에 표시할 수 없습니다.</translation>
    </message>
    <message>
        <source>The program cannot start: its lock file %1 cannot be created (%2).</source>
        <translation>프로그램을 시작할 수 없습니다: 잠금 파일 %1을(를) 만들 수 없습니다 (%2).</translation>
    </message>
    <message>
        <source>An export is under way. Quitting cancels it and removes its files.</source>
        <translation>내보내기가 진행 중입니다. 종료하면 내보내기가 취소되고 그 파일은 삭제됩니다.</translation>
    </message>
</context>
<context>
    <name>kestro::BackupFolderDialog</name>
    <message>
        <source>Target folder :</source>
        <extracomment>The same in every language.</extracomment>
        <translation>Target folder :</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>녹화 저장</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is already in the target folder.
Replace it?</source>
        <translation>저장 폴더에 &quot;%1&quot; 파일이 이미 있습니다.
바꾸시겠습니까?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>바꾸기</translation>
    </message>
</context>
<context>
    <name>kestro::BackupProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Estimating the time left...</source>
        <translation>남은 시간을 계산하는 중...</translation>
    </message>
    <message>
        <source>About %1 s left</source>
        <translation>약 %1초 남음</translation>
    </message>
    <message>
        <source>About %1 min %2 s left</source>
        <translation>약 %1분 %2초 남음</translation>
    </message>
</context>
<context>
    <name>kestro::CMySliderCtrl</name>
    <message>
        <source>Set In</source>
        <translation>시작 지점 설정</translation>
    </message>
    <message>
        <source>Set Out</source>
        <translation>끝 지점 설정</translation>
    </message>
    <message>
        <source>Clear marks</source>
        <translation>구간 표시 지우기</translation>
    </message>
</context>
<context>
    <name>kestro::CardListPanel</name>
    <message>
        <source> ▲         Date Time</source>
        <translation> ▲         Date Time</translation>
    </message>
    <message>
        <source> ▼         Trips</source>
        <translation> ▼         Trips</translation>
    </message>
    <message>
        <source>      Playtime</source>
        <translation>      Playtime</translation>
    </message>
    <message>
        <source>Click to list the recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to list the trips</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kestro::ExportAttachment</name>
    <message>
        <source>An export is running. Wait for it to end or cancel it.</source>
        <translation>내보내기가 진행 중입니다. 끝날 때까지 기다리거나 취소하십시오.</translation>
    </message>
    <message>
        <source>Choose a recording to export.</source>
        <translation>내보낼 영상을 선택하십시오.</translation>
    </message>
</context>
<context>
    <name>kestro::ExportDialog</name>
    <message>
        <source>Export clip</source>
        <translation>클립 내보내기</translation>
    </message>
    <message>
        <source>Target folder:</source>
        <translation>저장 폴더:</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>파일 이름:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>방식:</translation>
    </message>
    <message>
        <source>Original video, one file per channel (lossless)</source>
        <translation>원본 영상, 채널별 파일 (무손실)</translation>
    </message>
    <message>
        <source>All channels in one video</source>
        <translation>모든 채널을 하나의 영상으로</translation>
    </message>
    <message>
        <source>Channels:</source>
        <translation>채널:</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>채널 %1</translation>
    </message>
    <message>
        <source>Layout:</source>
        <translation>배치:</translation>
    </message>
    <message>
        <source>2 x 2 as on screen</source>
        <translation>화면과 같은 2 x 2</translation>
    </message>
    <message>
        <source>Side by side</source>
        <translation>나란히</translation>
    </message>
    <message>
        <source>One channel</source>
        <translation>한 채널</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>크기:</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>원본</translation>
    </message>
    <message>
        <source>Overlay:</source>
        <translation>표시 항목:</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>날짜와 시간</translation>
    </message>
    <message>
        <source>Speed (%1)</source>
        <translation>속도 (%1)</translation>
    </message>
    <message>
        <source>G values</source>
        <translation>G 센서 값</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>위치</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>소리</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>내보내기</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Range: the whole recording</source>
        <translation>구간: 녹화 전체</translation>
    </message>
    <message>
        <source>Range: from %1 to the end</source>
        <translation>구간: %1부터 끝까지</translation>
    </message>
    <message>
        <source>Range: %1 to %2 (%3 s)</source>
        <translation>구간: %1 ~ %2 (%3초)</translation>
    </message>
    <message>
        <source>%1_ch0.mp4 ... and %1.gpx</source>
        <translation>%1_ch0.mp4 ... 및 %1.gpx</translation>
    </message>
    <message>
        <source>Choose at least one channel.</source>
        <translation>채널을 하나 이상 선택하십시오.</translation>
    </message>
    <message>
        <source>Choose a target folder.</source>
        <translation>저장 폴더를 선택하십시오.</translation>
    </message>
    <message>
        <source>Enter a file name (without a folder).</source>
        <translation>파일 이름을 입력하십시오 (폴더 제외).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is already in the target folder.
Replace it?</source>
        <translation>저장 폴더에 &quot;%1&quot; 파일이 이미 있습니다.
바꾸시겠습니까?</translation>
    </message>
    <message>
        <source>These files are already in the target folder:
%1
Replace them?</source>
        <translation>저장 폴더에 다음 파일이 이미 있습니다:
%1
바꾸시겠습니까?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>바꾸기</translation>
    </message>
    <message>
        <source>The clip cannot replace the recording itself.</source>
        <translation>클립을 영상 파일 자체에 덮어쓸 수 없습니다.</translation>
    </message>
</context>
<context>
    <name>kestro::ExportProgressBox</name>
    <message>
        <source>Exporting</source>
        <translation>내보내는 중</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Estimating the time left...</source>
        <translation>남은 시간을 계산하는 중...</translation>
    </message>
    <message>
        <source>About %1 s left</source>
        <translation>약 %1초 남음</translation>
    </message>
    <message>
        <source>About %1 min %2 s left</source>
        <translation>약 %1분 %2초 남음</translation>
    </message>
    <message>
        <source>This clip cannot be exported with these settings.</source>
        <translation>이 설정으로는 클립을 내보낼 수 없습니다.</translation>
    </message>
    <message>
        <source>The recording no longer exists.</source>
        <translation>녹화 파일이 더 이상 없습니다.</translation>
    </message>
    <message>
        <source>The recording cannot be read.</source>
        <translation>녹화 파일을 읽을 수 없습니다.</translation>
    </message>
    <message>
        <source>The recording is damaged; the clip was not exported.</source>
        <translation>녹화 파일이 손상되어 클립을 내보내지 못했습니다.</translation>
    </message>
    <message>
        <source>There is no video in the marked range.</source>
        <translation>표시한 구간에 영상이 없습니다.</translation>
    </message>
    <message>
        <source>The target folder does not exist.</source>
        <translation>저장 폴더가 없습니다.</translation>
    </message>
    <message>
        <source>The target folder cannot be written to.</source>
        <translation>저장 폴더에 쓸 수 없습니다.</translation>
    </message>
    <message>
        <source>The disk is full. The clip was not exported.</source>
        <translation>디스크가 가득 찼습니다. 클립을 내보내지 못했습니다.</translation>
    </message>
    <message>
        <source>The file name or folder path is too long.</source>
        <translation>파일 이름 또는 폴더 경로가 너무 깁니다.</translation>
    </message>
    <message>
        <source>Writing the clip failed.</source>
        <translation>클립을 저장하지 못했습니다.</translation>
    </message>
    <message>
        <source>A video or sound encoder is missing.</source>
        <translation>영상 또는 소리 인코더가 없습니다.</translation>
    </message>
    <message>
        <source>Encoding the clip failed.</source>
        <translation>클립을 인코딩하지 못했습니다.</translation>
    </message>
    <message>
        <source>A file of that name exists already. The clip was not exported.</source>
        <translation>같은 이름의 파일이 이미 있습니다. 클립을 내보내지 못했습니다.</translation>
    </message>
    <message>
        <source>The clip was exported, with a warning:</source>
        <translation>클립을 내보냈지만 경고가 있습니다:</translation>
    </message>
    <message>
        <source>Export cancelled</source>
        <translation>내보내기를 취소했습니다</translation>
    </message>
</context>
<context>
    <name>kestro::MapView</name>
    <message>
        <source>This message came from Javascript : </source>
        <extracomment>Followed by the page&apos;s message; the same in every language.</extracomment>
        <translation>This message came from Javascript : </translation>
    </message>
</context>
<context>
    <name>kestro::PlaybackAttachment</name>
    <message>
        <source>Pictures shown: %1
Dropped (late): %2
Not decoded to catch up: %3
Sound to picture: %4 ms</source>
        <translation>표시한 화면: %1
늦어서 버린 화면: %2
따라잡으려고 디코딩하지 않은 화면: %3
소리와 영상의 차이: %4 ms</translation>
    </message>
</context>
<context>
    <name>kestro::SkinnedListPanel</name>
    <message>
        <source>Export clip…</source>
        <translation>클립 내보내기…</translation>
    </message>
</context>
</TS>
