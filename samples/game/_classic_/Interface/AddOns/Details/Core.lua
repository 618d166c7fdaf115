-- Details: sample add-on of the Veltro catalogue.
local addonName, ns = ...
DetailsDB = DetailsDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Details loaded") end)
