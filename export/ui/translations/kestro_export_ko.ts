<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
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
</TS>
